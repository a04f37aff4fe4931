/*
 * Puts a search bar over a web view and drives the view's own find controller from it. The bar is
 * built on the first opening and afterwards only hidden and shown, so its text survives closing.
 * Entry and button signals call search, step or close_bar; match counts come back later through
 * the controller's signals and end up in the label.
 */
#include "platform/gtk/find_bar.hpp"

#include "platform/gtk/view_anchor.hpp"

#include <string>

namespace quorin::platform::gtk {

namespace {

// Used on two objects: on the view it stores the bar widget, on the bar it stores the FindBar.
constexpr char bar_key[] = "quorin-find-bar";
constexpr char placeholder[] = "在页面中查找";
constexpr char no_match[] = "无匹配";
constexpr char matches_format[] = "%u 个匹配";
constexpr char many_matches[] = "1000+ 个匹配";
constexpr guint max_matches = 1000;
constexpr guint find_options = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;

// Owned by the bar widget's object data. The pointers hold no references of their own, so the
// struct must not be used once the bar is gone.
struct FindBar {
  WebKitWebView* view;
  GtkWidget* bar;
  GtkWidget* entry;
  GtkWidget* count;
};

WebKitFindController* finder(const FindBar& f) { return webkit_web_view_get_find_controller(f.view); }

void show_count(const FindBar& f, guint matches) {
  if (matches == 0) {
    gtk_label_set_text(GTK_LABEL(f.count), no_match);
  } else if (matches > max_matches) {
    gtk_label_set_text(GTK_LABEL(f.count), many_matches);
  } else {
    char* text = g_strdup_printf(matches_format, matches);
    gtk_label_set_text(GTK_LABEL(f.count), text);
    g_free(text);
  }
}

void search(FindBar& f) {
  // Copied, because the returned text belongs to the entry and changes with it.
  const std::string text = gtk_editable_get_text(GTK_EDITABLE(f.entry));
  if (text.empty()) {
    // Ends the search so that no highlights stay behind for an emptied entry.
    webkit_find_controller_search_finish(finder(f));
    gtk_label_set_text(GTK_LABEL(f.count), "");
    return;
  }
  // Two requests: this one only counts and answers through "counted-matches", while the next one
  // highlights and selects a match.
  webkit_find_controller_count_matches(finder(f), text.c_str(), find_options, max_matches);
  webkit_find_controller_search(finder(f), text.c_str(), find_options, max_matches);
}

void step(FindBar& f, bool forward) {
  const std::string text = gtk_editable_get_text(GTK_EDITABLE(f.entry));
  if (text.empty()) return;
  // A search changed in the meantime (or finished) starts again from the text.
  const char* current = webkit_find_controller_get_search_text(finder(f));
  // The entry reports "search-changed" after a short delay, so Enter can arrive while the
  // controller still has the old text; stepping then would move through the wrong matches.
  if (!current || text != current) return search(f);
  if (forward) {
    webkit_find_controller_search_next(finder(f));
  } else {
    webkit_find_controller_search_previous(finder(f));
  }
}

void close_bar(FindBar& f) {
  webkit_find_controller_search_finish(finder(f));
  gtk_widget_set_visible(f.bar, FALSE);
  // Without this the keyboard focus would be lost with the hidden entry.
  gtk_widget_grab_focus(GTK_WIDGET(f.view));
}

GtkWidget* icon_button(const char* icon, const char* tooltip, GCallback clicked, FindBar* f) {
  auto* button = gtk_button_new_from_icon_name(icon);
  gtk_widget_set_tooltip_text(button, tooltip);
  // A click on a button leaves the focus in the entry, so typing can go on.
  gtk_widget_set_focus_on_click(button, FALSE);
  g_signal_connect_swapped(button, "clicked", clicked, f);
  return button;
}

FindBar* make_bar(WebKitWebView* view, GtkOverlay* overlay) {
  auto* f = new FindBar{view, gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4), gtk_search_entry_new(),
                        gtk_label_new("")};
  // Ties the struct's life to the bar; the signal handlers below receive it as a bare pointer and
  // belong to the bar or its children.
  g_object_set_data_full(G_OBJECT(f->bar), bar_key, f, [](gpointer p) { delete static_cast<FindBar*>(p); });
  gtk_widget_add_css_class(f->bar, "quorin-find-bar");
  g_object_set(f->entry, "placeholder-text", placeholder, nullptr);
  gtk_widget_set_size_request(f->entry, 220, -1);
  gtk_widget_add_css_class(f->count, "quorin-find-count");
  gtk_box_append(GTK_BOX(f->bar), f->entry);
  gtk_box_append(GTK_BOX(f->bar), f->count);
  gtk_box_append(GTK_BOX(f->bar), icon_button("go-up-symbolic", "上一个",
                                              G_CALLBACK(+[](FindBar* b) { step(*b, false); }), f));
  gtk_box_append(GTK_BOX(f->bar), icon_button("go-down-symbolic", "下一个",
                                              G_CALLBACK(+[](FindBar* b) { step(*b, true); }), f));
  gtk_box_append(GTK_BOX(f->bar), icon_button("window-close-symbolic", "关闭",
                                              G_CALLBACK(+[](FindBar* b) { close_bar(*b); }), f));

  g_signal_connect_swapped(f->entry, "search-changed", G_CALLBACK(+[](FindBar* b) { search(*b); }), f);
  g_signal_connect_swapped(f->entry, "activate", G_CALLBACK(+[](FindBar* b) { step(*b, true); }), f);
  g_signal_connect_swapped(f->entry, "next-match", G_CALLBACK(+[](FindBar* b) { step(*b, true); }), f);
  g_signal_connect_swapped(f->entry, "previous-match", G_CALLBACK(+[](FindBar* b) { step(*b, false); }), f);
  g_signal_connect_swapped(f->entry, "stop-search", G_CALLBACK(+[](FindBar* b) { close_bar(*b); }), f);
  // Shift+Enter goes back; the entry itself would only activate.
  auto* keys = gtk_event_controller_key_new();
  // Capture runs before the entry's inner text widget sees the key; later, Enter would already
  // have become "activate" and stepped forward.
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect(
      keys, "key-pressed",
      G_CALLBACK(
          +[](GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer b) -> gboolean {
            if ((keyval != GDK_KEY_Return && keyval != GDK_KEY_KP_Enter) || !(state & GDK_SHIFT_MASK))
              return FALSE;
            step(*static_cast<FindBar*>(b), false);
            // Stops the key here, so one press makes one step.
            return TRUE;
          }),
      f);
  gtk_widget_add_controller(f->entry, keys);

  auto* controller = webkit_web_view_get_find_controller(view);
  // The controller belongs to the view and can outlive the bar. Connecting with the bar as the
  // object removes the handler when the bar goes, so the lookup of its FindBar stays valid.
  g_signal_connect_object(controller, "counted-matches",
                          G_CALLBACK(+[](WebKitFindController*, guint n, gpointer bar) {
                            show_count(*static_cast<FindBar*>(g_object_get_data(G_OBJECT(bar), bar_key)), n);
                          }),
                          f->bar, GConnectFlags{});
  g_signal_connect_object(controller, "failed-to-find-text",
                          G_CALLBACK(+[](WebKitFindController*, gpointer bar) {
                            show_count(*static_cast<FindBar*>(g_object_get_data(G_OBJECT(bar), bar_key)), 0);
                          }),
                          f->bar, GConnectFlags{});
  anchor_to_view(overlay, f->bar, view, Corner::top_right);
  // No reference is taken, so the "destroy" handler below must clear this entry; the next opening
  // then builds a new bar instead of using a dead widget.
  g_object_set_data(G_OBJECT(view), bar_key, f->bar);
  // Keys typed in the bar still belong to its view (F5, zoom).
  g_object_set_data(G_OBJECT(f->bar), "quorin-shell-view", view);
  g_signal_connect_object(f->bar, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer v) {
                            g_object_set_data(G_OBJECT(v), bar_key, nullptr);
                          }),
                          view, GConnectFlags{});
  return f;
}

}  // namespace

void open_find_bar(WebKitWebView* view, GtkOverlay* overlay) {
  auto* bar = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(view), bar_key));
  // The overlay matters only when the bar is first built; an existing bar stays where it was
  // anchored.
  FindBar* f =
      bar ? static_cast<FindBar*>(g_object_get_data(G_OBJECT(bar), bar_key)) : make_bar(view, overlay);
  raise_anchored(f->bar);
  gtk_widget_set_visible(f->bar, TRUE);
  gtk_widget_grab_focus(f->entry);
  // Selects the old text so that typing replaces it.
  gtk_editable_select_region(GTK_EDITABLE(f->entry), 0, -1);
  // Closing ended the previous search, and unchanged text sends no "search-changed", so the kept
  // text is searched again here.
  if (*gtk_editable_get_text(GTK_EDITABLE(f->entry))) search(*f);
}

}  // namespace quorin::platform::gtk
