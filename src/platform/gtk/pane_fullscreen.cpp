/*
 * Marks a child view's widget while its page has an element fullscreen. The two signal handlers
 * set or clear the mark, switch hole suspension with it on a cutout view, and queue a resize;
 * child_fullscreen reads the mark back.
 */
#include "platform/gtk/pane_fullscreen.hpp"

#include "platform/gtk/barrier.hpp"
#include "platform/gtk/cutout_view.hpp"

namespace quorin::platform::gtk {

namespace {

constexpr char fullscreen_key[] = "quorin-fullscreen";

void set_fullscreen(WebKitWebView* view, bool on) {
  auto* widget = GTK_WIDGET(view);
  // A null value removes the entry, so a view that left fullscreen reads the same as one that
  // never entered.
  g_object_set_data(G_OBJECT(widget), fullscreen_key, on ? GINT_TO_POINTER(1) : nullptr);
  if (QUORIN_IS_CUTOUT_VIEW(view)) cutout_view_suspend_holes(QUORIN_CUTOUT_VIEW(view), on);
  gtk_widget_queue_resize(widget);
}

// Handled here, so the engine does not make the whole window fullscreen.
gboolean entered(WebKitWebView* view, gpointer) {
  barrier("fullscreen", [&] { set_fullscreen(view, true); });
  return TRUE;
}

gboolean left(WebKitWebView* view, gpointer) {
  barrier("fullscreen", [&] { set_fullscreen(view, false); });
  return TRUE;
}

}  // namespace

bool child_fullscreen(GtkWidget* view) {
  return g_object_get_data(G_OBJECT(view), fullscreen_key) != nullptr;
}

void connect_child_fullscreen(WebKitWebView* view) {
  g_signal_connect(view, "enter-fullscreen", G_CALLBACK(entered), nullptr);
  g_signal_connect(view, "leave-fullscreen", G_CALLBACK(left), nullptr);
}

}  // namespace quorin::platform::gtk
