// A web view's requests, each queued to the UI thread, and the placing of child views in the overlay.
#include "platform/gtk/gtk_web_view.hpp"

#include "platform/gtk/barrier.hpp"
#include "platform/gtk/cutout_view.hpp"
#include "platform/gtk/gtk_shell.hpp"
#include "platform/gtk/pane_fullscreen.hpp"
#include "platform/gtk/user_presses.hpp"
#include "platform/gtk/text_hand_off.hpp"

#include <cmath>
#include <cstring>
#include <utility>

namespace quorin::platform::gtk {

// A request made on the UI thread (a placement callback, a load handler) takes effect there and
// then: queued, it would run after requests issued later from other threads, and a "show" from a
// placement callback could land after the "hide" that followed it.
template <class F>
void GtkWebView::on_ui(F f) {
  if (on_ui_thread()) {
    if (view_) f(*this);
    return;
  }
  // The task holds a shared_ptr, so the object outlives the wait in the queue. view_ belongs to
  // the UI thread and is tested there: a close() that ran first makes the request do nothing.
  shell_.run_on_ui([self = shared_from_this(), f = std::move(f)]() mutable {
    if (self->view_) f(*self);
  });
}

namespace {

// Travels through WebKit's C callback as a raw pointer; the callback takes ownership and frees it.
struct Evaluation {
  EvaluateCallback done;
  bool handed_off;
};

// Child views are placed by the overlay's "get-child-position" handler from these bounds, so the
// view gets exactly its rectangle whatever size WebKit would like to have.
constexpr char bounds_key[] = "quorin-bounds";

gboolean place_child(GtkOverlay* overlay, GtkWidget* widget, GdkRectangle* allocation, gpointer) {
  // The stored bounds stay untouched meanwhile, so the child returns to them after fullscreen.
  if (child_fullscreen(widget)) {
    *allocation = {0, 0, gtk_widget_get_width(GTK_WIDGET(overlay)),
                   gtk_widget_get_height(GTK_WIDGET(overlay))};
    return TRUE;
  }
  const auto* rect = static_cast<const GdkRectangle*>(g_object_get_data(G_OBJECT(widget), bounds_key));
  // Overlay children without stored bounds get GTK's default placement.
  if (!rect) return FALSE;
  *allocation = *rect;
  return TRUE;
}

}  // namespace

void connect_child_placement(GtkOverlay* overlay) {
  g_signal_connect(overlay, "get-child-position", G_CALLBACK(place_child), nullptr);
}

void GtkWebView::apply_bounds(LogicalRect b) {
  // The main view is the overlay's main child and fills it, so bounds mean nothing for it.
  if (!child_) return;
  auto* widget = GTK_WIDGET(view_.get());
  // Each value is rounded on its own, halves away from zero: x 10.5 and width 99.4 become 11 and
  // 99.
  auto* rect = g_new0(GdkRectangle, 1);
  *rect = {static_cast<int>(std::lround(b.x)), static_cast<int>(std::lround(b.y)),
           static_cast<int>(std::lround(b.width)), static_cast<int>(std::lround(b.height))};
  // The widget owns the rectangle; setting a new one frees the one before.
  g_object_set_data_full(G_OBJECT(widget), bounds_key, rect, g_free);
  // Makes the overlay lay out again and so ask place_child for the new bounds.
  gtk_widget_queue_resize(widget);
}

void GtkWebView::set_bounds(LogicalRect bounds) {
  on_ui([bounds](GtkWebView& v) { v.apply_bounds(bounds); });
}
void GtkWebView::show() {
  on_ui([](GtkWebView& v) { gtk_widget_set_visible(GTK_WIDGET(v.view()), TRUE); });
}
void GtkWebView::hide() {
  on_ui([](GtkWebView& v) { gtk_widget_set_visible(GTK_WIDGET(v.view()), FALSE); });
}
void GtkWebView::reload() {
  on_ui([](GtkWebView& v) { webkit_web_view_reload(v.view()); });
}
void GtkWebView::focus() {
  on_ui([](GtkWebView& v) {
    if (auto* root = gtk_widget_get_root(GTK_WIDGET(v.view())); root && GTK_IS_WINDOW(root)) {
      gtk_window_present(GTK_WINDOW(root));
    }
    gtk_widget_grab_focus(GTK_WIDGET(v.view()));
  });
}

void GtkWebView::close() {
  shell_.forget(label_, this);
  on_ui([](GtkWebView& v) {
    auto* widget = GTK_WIDGET(v.view_.get());
    if (v.child_) {
      // Removal is valid only while the view still sits in this overlay.
      if (gtk_widget_get_parent(widget) == GTK_WIDGET(v.overlay_.get())) gtk_overlay_remove_overlay(v.overlay_.get(), widget);
    } else if (auto* root = gtk_widget_get_root(widget); root && GTK_IS_WINDOW(root)) {
      // This fires the main window's "destroy" handler, which calls forget again with the same
      // label and view.
      gtk_window_destroy(GTK_WINDOW(root));
    }
    // From here on every queued or later request finds view_ empty and does nothing, a second
    // close() included.
    v.view_.reset();
    v.overlay_.reset();
  });
}

void GtkWebView::evaluate(std::string script, EvaluateCallback done) {
  run_script(std::move(script), false, std::move(done));
}

void GtkWebView::evaluate_text(std::string expression, EvaluateCallback done) {
  run_script(hand_off_expression(expression), true, std::move(done));
}

// Doesn't go through on_ui, which drops requests for a closed view: here the caller still gets its
// answer, std::nullopt.
void GtkWebView::run_script(std::string script, bool handed_off, EvaluateCallback done) {
  auto self = shared_from_this();
  auto run = [self, script = std::move(script), handed_off, done = std::move(done)]() mutable {
    if (!self->view_) {
      if (done) done(std::nullopt);
      return;
    }
    auto* pending = new Evaluation{std::move(done), handed_off};
    webkit_web_view_evaluate_javascript(
        self->view_.get(), script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Evaluation> evaluation(static_cast<Evaluation*>(data));
          GError* error = nullptr;
          JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
          std::optional<std::string> text;
          if (value) {
            // Only a string result gives text. A number, an object, undefined or a thrown
            // exception ends as std::nullopt, so a script must turn its result into a string
            // itself.
            if (jsc_value_is_string(value)) {
              GChars s(jsc_value_to_string(value));
              if (s) {
                const std::size_t length = std::strlen(s.get());
                text.emplace();
                // Reserves room past the text, so that appending up to evaluate_text_spare bytes
                // to this string needs no new allocation.
                text->reserve(length + evaluate_text_spare);
                text->append(s.get(), length);
              }
            }
            g_object_unref(value);
          }
          g_clear_error(&error);
          if (evaluation->handed_off) {
            // Here the script's result is not yet the answer: it goes on together with the
            // callback, which is no longer called from here.
            take_handed_off(WEBKIT_WEB_VIEW(source), std::move(text), std::move(evaluation->done));
          } else if (evaluation->done) {
            // The callback is the caller's code, and an exception from it must not unwind through
            // WebKit's C frames.
            barrier("evaluate callback", [&] { evaluation->done(std::move(text)); });
          }
        },
        pending);
  };
  // Even on the UI thread the result comes later, from the main loop; only for a closed view does
  // the callback run before this returns.
  if (on_ui_thread()) {
    run();
  } else {
    shell_.run_on_ui(std::move(run));
  }
}

double GtkWebView::scale_factor() const {
  return view_ ? gtk_widget_get_scale_factor(GTK_WIDGET(view_.get())) : 1.0;
}

DeviceRect GtkWebView::device_bounds() const {
  if (!view_) return {};
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(view_.get()));
  // The origin is the view's own corner, not its place in the window. A view of 800 by 600 at
  // scale 2 gives 1600 by 1200.
  return {0, 0, gtk_widget_get_width(GTK_WIDGET(view_.get())) * scale,
          gtk_widget_get_height(GTK_WIDGET(view_.get())) * scale};
}

std::uint64_t GtkWebView::user_presses() const {
  return view_ ? gtk::user_presses(GTK_WIDGET(view_.get())) : 0;
}

bool GtkWebView::set_cutout(const std::vector<DeviceRect>& holes) {
  if (!view_ || !QUORIN_IS_CUTOUT_VIEW(view_.get())) return false;
  const double scale = scale_factor();
  std::vector<Rect> logical;
  // Device pixels back to GTK's logical ones, fractions kept: x 301 at scale 2 becomes 150.5.
  for (const auto& h : holes) logical.push_back({h.x / scale, h.y / scale, h.width / scale, h.height / scale});
  cutout_view_set_holes(QUORIN_CUTOUT_VIEW(view_.get()), std::move(logical));
  return true;
}

}  // namespace quorin::platform::gtk
