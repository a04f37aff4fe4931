// The shell's keys, Ctrl+wheel zoom and the per-view defaults. Keys are handled in the overlay's
// bubble phase: WebKit hands a key on to its parents only when the page did not consume it.
#include "platform/gtk/find_bar.hpp"
#include "platform/gtk/gobject_ref.hpp"
#include "platform/gtk/link_status.hpp"
#include "platform/gtk/shell_defaults.hpp"
#include "platform/gtk/spell_languages.hpp"
#include "platform/gtk/zoom_steps.hpp"

#include <cmath>
#include <string>
#include <vector>

namespace quorin::platform::gtk {

namespace {

// Set on every view with defaults (pointing to itself) and on the widgets that belong to one.
constexpr char view_key[] = "quorin-shell-view";
constexpr char defaults_key[] = "quorin-view-defaults";
// The history script and its message handler are both registered in this script world, so the
// page's own scripts do not find the handler among theirs.
constexpr char history_world[] = "quorin-shell";
// The history script spells this name out as well; the two must stay the same, or its messages
// reach no handler.
constexpr char history_handler[] = "quorinHistoryKey";
// Key and scroll states are cut down to these bits before they are compared for equality, so Caps
// Lock or a held mouse button does not stop a shortcut from matching.
constexpr GdkModifierType modifiers = static_cast<GdkModifierType>(
    GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_ALT_MASK | GDK_SUPER_MASK | GDK_META_MASK);
// A touchpad scrolls in pixels; this much makes one zoom step.
constexpr double pixels_per_zoom_step = 50;

// Alt+Left/Right: WebKit takes every arrow key for scrolling, so whether the page kept the key is
// read in the page itself, once its own listeners have run. Trusted keys only.
constexpr char history_script[] = R"((() => {
  addEventListener('keydown', (e) => {
    if (!e.isTrusted || !e.altKey || e.ctrlKey || e.metaKey || e.shiftKey) return;
    const to = e.key === 'ArrowLeft' ? 'back' : e.key === 'ArrowRight' ? 'forward' : null;
    if (!to) return;
    setTimeout(() => { if (!e.defaultPrevented) window.webkit.messageHandlers.quorinHistoryKey.postMessage(to); });
  }, true);
})();)";

constexpr char css[] = R"(
.quorin-link-status { background: #f6f8fa; color: #1f2328; border: 1px solid #d0d7de; border-left: none;
  border-bottom: none; border-radius: 0 6px 0 0; padding: 2px 8px; font-size: 12px; }
.quorin-find-bar { background: #ffffff; border: 1px solid #d0d7de; border-radius: 6px; padding: 4px; }
.quorin-find-count { color: #57606a; margin: 0 6px; }
)";

// What the handlers need to know about one view. The view owns it as object data under
// defaults_key, so it is deleted with the view.
struct Extras {
  ViewDefaults defaults;
  GtkOverlay* overlay;
  // Scroll distance not yet spent on a zoom step, carried from one event to the next.
  double scrolled = 0;
};

// Null for a view that never went through add_view_defaults; callers check for that.
Extras* extras_of(WebKitWebView* view) {
  return static_cast<Extras*>(g_object_get_data(G_OBJECT(view), defaults_key));
}

// The view the focus is in, or that owns the focused widget.
WebKitWebView* focused_view(GtkWidget* overlay) {
  auto* root = gtk_widget_get_root(overlay);
  // Climbs from the focused widget towards the overlay, so focus inside a widget tagged with a
  // view counts as that view. The overlay itself ends the climb, and focus outside it finds
  // nothing.
  for (auto* w = root ? gtk_root_get_focus(root) : nullptr; w && w != overlay; w = gtk_widget_get_parent(w)) {
    if (auto* view = g_object_get_data(G_OBJECT(w), view_key)) return WEBKIT_WEB_VIEW(view);
  }
  return nullptr;
}

// A positive direction goes one step in, a negative one a step out, and 0 returns to the default
// level.
void zoom(WebKitWebView* view, int direction) {
  const double level = webkit_web_view_get_zoom_level(view);
  webkit_web_view_set_zoom_level(view, direction > 0   ? zoom_in(level)
                                       : direction < 0 ? zoom_out(level)
                                                       : default_zoom);
}

// The same dialog as the page's window.print(); run from the loop, not from inside the key's
// delivery, since the dialog runs a loop of its own.
void print(WebKitWebView* view) {
  // The reference taken for the idle call keeps the view alive until it runs, even if its window
  // is closed in between.
  g_idle_add_once(
      [](gpointer data) {
        Ref<WebKitWebView> v(static_cast<WebKitWebView*>(data));
        auto* root = gtk_widget_get_root(GTK_WIDGET(v.get()));
        // The view may have left its window by the time this runs; then nothing is printed.
        if (!root || !GTK_IS_WINDOW(root)) return;
        Ref<WebKitPrintOperation> operation(webkit_print_operation_new(v.get()));
        webkit_print_operation_run_dialog(operation.get(), GTK_WINDOW(root));
      },
      g_object_ref(view));
}

// TRUE ends the key's delivery here; FALSE lets it travel on, which happens for an unknown key and
// when the focus is in no view with defaults.
gboolean on_key(GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer overlay) {
  auto* view = focused_view(GTK_WIDGET(overlay));
  auto* extras = view ? extras_of(view) : nullptr;
  if (!extras) return FALSE;
  const auto mods = state & modifiers;
  const bool ctrl = mods == GDK_CONTROL_MASK;
  // Ctrl+plus is Ctrl+Shift+equal on most layouts.
  const bool ctrl_shift = mods == (GDK_CONTROL_MASK | GDK_SHIFT_MASK);
  // With Caps Lock on, Ctrl+R arrives as a capital R; lowered, it still matches. Ctrl+Shift+R does
  // not, since the reload branch wants Ctrl alone.
  const guint key = gdk_keyval_to_lower(keyval);
  if ((ctrl || ctrl_shift) && (key == GDK_KEY_plus || key == GDK_KEY_equal || key == GDK_KEY_KP_Add)) {
    zoom(view, 1);
  } else if ((ctrl || ctrl_shift) &&
             (key == GDK_KEY_minus || key == GDK_KEY_underscore || key == GDK_KEY_KP_Subtract)) {
    zoom(view, -1);
  } else if (ctrl && (key == GDK_KEY_0 || key == GDK_KEY_KP_0)) {
    zoom(view, 0);
  } else if (ctrl && key == GDK_KEY_p) {
    print(view);
  } else if (ctrl && key == GDK_KEY_f) {
    open_find_bar(view, extras->overlay);
  } else if ((mods == 0 && key == GDK_KEY_F5) || (ctrl && key == GDK_KEY_r)) {
    // An empty reload callback falls back to the engine's plain reload.
    if (extras->defaults.reload) {
      extras->defaults.reload();
    } else {
      webkit_web_view_reload(view);
    }
  } else {
    return FALSE;
  }
  return TRUE;
}

// Ctrl+wheel zooms the view under the pointer. Taken before the page: WebKit scrolls with it
// otherwise, and hands on only the wheel turns that scrolled nothing.
gboolean on_scroll(GtkEventControllerScroll* controller, double, double dy, gpointer data) {
  auto* view = WEBKIT_WEB_VIEW(data);
  auto* extras = extras_of(view);
  if (!extras || (gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(controller)) &
                  modifiers) != GDK_CONTROL_MASK)
    return FALSE;
  // A wheel reports whole or partial notches and a touchpad pixels, so the distance that makes one
  // step depends on the event's unit.
  const double notch =
      gtk_event_controller_scroll_get_unit(controller) == GDK_SCROLL_UNIT_WHEEL ? 1.0 : pixels_per_zoom_step;
  extras->scrolled += dy;
  // Spends whole steps and keeps the rest. A touchpad dy of 120 zooms out twice, going 120, 70,
  // 20, and the 20 waits for the next event; a dy of -120 zooms in twice and leaves -20.
  while (std::abs(extras->scrolled) >= notch) {
    const int direction = extras->scrolled < 0 ? 1 : -1;
    extras->scrolled += direction * notch;
    zoom(view, direction);
  }
  // Taken even when no step was completed, or the page would scroll during the small movements
  // between two steps.
  return TRUE;
}

// Receives what history_script posts, "back" or "forward". Any other value is ignored, as is a
// direction in which the view has no history.
void on_history_key(WebKitUserContentManager*, JSCValue* value, gpointer data) {
  auto* view = WEBKIT_WEB_VIEW(data);
  if (!jsc_value_is_string(value)) return;
  char* to = jsc_value_to_string(value);
  if (g_strcmp0(to, "back") == 0 && webkit_web_view_can_go_back(view)) webkit_web_view_go_back(view);
  if (g_strcmp0(to, "forward") == 0 && webkit_web_view_can_go_forward(view)) webkit_web_view_go_forward(view);
  g_free(to);
}

void add_history_keys(WebKitWebView* view, WebKitUserContentManager* content) {
  // Registration fails when the name is already taken in this world of the content manager.
  // Stopping here then keeps the script from being added a second time.
  if (!webkit_user_content_manager_register_script_message_handler(content, history_handler, history_world))
    return;
  // Tied to the view's life: the content manager may outlive the view, and the handler must not
  // run with a dead one.
  g_signal_connect_object(content, (std::string("script-message-received::") + history_handler).c_str(),
                          G_CALLBACK(on_history_key), view, GConnectFlags{});
  // Injected at document start so that the listener is in place before the page's own scripts run,
  // and in the top frame only. The two null lists put no limit on the addresses it runs at.
  WebKitUserScript* script = webkit_user_script_new_for_world(
      history_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      history_world, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

// Runs once per process, from whichever entry point comes first. The plain static flag relies on
// both being called on the UI thread.
void add_style() {
  static bool added = false;
  if (added) return;
  added = true;
  auto* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css, -1);
  gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(provider),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
}

}  // namespace

namespace {

// The setting belongs to the default web context, not to a view or window, so it is made once
// however many overlays ask for it.
void enable_spell_checking() {
  static bool enabled = false;
  if (enabled) return;
  enabled = true;
  std::vector<std::string> locales;
  for (const char* const* name = g_get_language_names(); name && *name; ++name) locales.emplace_back(*name);
  const auto languages = spell_checking_languages(locales);
  std::vector<const char*> list;
  // The list borrows its pointers from `languages`, which must stay unchanged until the context
  // has been given the list. The closing null marks its end.
  for (const auto& language : languages) list.push_back(language.c_str());
  list.push_back(nullptr);
  auto* context = webkit_web_context_get_default();
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
  webkit_web_context_set_spell_checking_languages(context, list.data());
}

}  // namespace

void enable_spell_checking_on_first_input(GtkOverlay* overlay) {
  auto* first = gtk_event_controller_legacy_new();
  gtk_event_controller_set_propagation_phase(first, GTK_PHASE_CAPTURE);
  g_signal_connect(first, "event",
                   G_CALLBACK(+[](GtkEventControllerLegacy* controller, GdkEvent* event, gpointer) {
                     const auto type = gdk_event_get_event_type(event);
                     if (type != GDK_KEY_PRESS && type != GDK_BUTTON_PRESS) return FALSE;
                     // May run again for presses that arrive before the controller is removed; the
                     // flag inside makes those calls do nothing.
                     enable_spell_checking();
                     // Removed from the loop: the controller is in the middle of its delivery.
                     g_idle_add_once(
                         [](gpointer c) {
                           auto* self = GTK_EVENT_CONTROLLER(c);
                           // Two quick presses queue two removals. The second finds the controller
                           // without a widget and only gives back its own reference.
                           if (auto* widget = gtk_event_controller_get_widget(self))
                             gtk_widget_remove_controller(widget, self);
                           g_object_unref(self);
                         },
                         g_object_ref(controller));
                     // The press is only observed and goes on to the widget it was meant for.
                     return FALSE;
                   }),
                   nullptr);
  gtk_widget_add_controller(GTK_WIDGET(overlay), first);
}

void connect_shell_keys(GtkOverlay* overlay) {
  add_style();
  auto* keys = gtk_event_controller_key_new();
  g_signal_connect(keys, "key-pressed", G_CALLBACK(on_key), overlay);
  gtk_widget_add_controller(GTK_WIDGET(overlay), keys);
}

// Call once per view: a second call would replace the Extras but add another scroll controller
// beside the first.
void add_view_defaults(WebKitWebView* view, GtkOverlay* overlay, ViewDefaults defaults) {
  add_style();
  auto* extras = new Extras{std::move(defaults), overlay};
  g_object_set_data_full(G_OBJECT(view), defaults_key, extras,
                         [](gpointer p) { delete static_cast<Extras*>(p); });
  // The view points to itself without a reference, so the entry does not keep it alive.
  g_object_set_data(G_OBJECT(view), view_key, view);
  auto* scroll = gtk_event_controller_scroll_new(GTK_EVENT_CONTROLLER_SCROLL_VERTICAL);
  gtk_event_controller_set_propagation_phase(scroll, GTK_PHASE_CAPTURE);
  g_signal_connect(scroll, "scroll", G_CALLBACK(on_scroll), view);
  gtk_widget_add_controller(GTK_WIDGET(view), scroll);
  // Read from `extras`, because `defaults` was moved from above.
  if (extras->defaults.history_keys) add_history_keys(view, extras->defaults.history_keys);
  add_link_status(view, overlay);
}

}  // namespace quorin::platform::gtk
