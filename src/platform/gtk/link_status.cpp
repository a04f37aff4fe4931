/*
 * Shows the address of the hovered link in a label laid over the view. The label is built once,
 * hidden, and two signals then drive it. A change of mouse target fills and shows it, or hides it
 * when there is no link; the pointer leaving the view hides it too.
 */
#include "platform/gtk/link_status.hpp"

#include "platform/gtk/view_anchor.hpp"

namespace quorin::platform::gtk {

namespace {

constexpr int bubble_max_chars = 120;

void on_mouse_target(WebKitWebView*, WebKitHitTestResult* hit, guint, gpointer data) {
  auto* bubble = GTK_WIDGET(data);
  const char* link =
      webkit_hit_test_result_context_is_link(hit) ? webkit_hit_test_result_get_link_uri(hit) : nullptr;
  if (!link || !*link) {
    gtk_widget_set_visible(bubble, FALSE);
    return;
  }
  gtk_label_set_text(GTK_LABEL(bubble), link);
  // Overlay children added later lie above earlier ones, so the bubble is raised each time.
  raise_anchored(bubble);
  gtk_widget_set_visible(bubble, TRUE);
}

}  // namespace

void add_link_status(WebKitWebView* view, GtkOverlay* overlay) {
  auto* bubble = gtk_label_new(nullptr);
  gtk_label_set_ellipsize(GTK_LABEL(bubble), PANGO_ELLIPSIZE_MIDDLE);
  gtk_label_set_max_width_chars(GTK_LABEL(bubble), bubble_max_chars);
  gtk_label_set_single_line_mode(GTK_LABEL(bubble), TRUE);
  gtk_widget_add_css_class(bubble, "quorin-link-status");
  // Never in the way of the pointer or the focus.
  gtk_widget_set_can_target(bubble, FALSE);
  gtk_widget_set_can_focus(bubble, FALSE);
  gtk_widget_set_visible(bubble, FALSE);
  anchor_to_view(overlay, bubble, view, Corner::bottom_left);
  // Tied to the bubble: the handler is disconnected once the bubble is gone.
  g_signal_connect_object(view, "mouse-target-changed", G_CALLBACK(on_mouse_target), bubble, GConnectFlags{});
  auto* motion = gtk_event_controller_motion_new();
  g_signal_connect_object(motion, "leave", G_CALLBACK(+[](GtkEventControllerMotion*, gpointer b) {
                            gtk_widget_set_visible(GTK_WIDGET(b), FALSE);
                          }),
                          bubble, GConnectFlags{});
  // The view takes ownership of the controller, so it isn't released here.
  gtk_widget_add_controller(GTK_WIDGET(view), motion);
}

}  // namespace quorin::platform::gtk
