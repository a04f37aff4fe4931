/*
 * Counts the presses a widget receives and keeps the number on the widget itself, as object data
 * freed with it. A capture-phase controller raises the count and lets each event pass, and readers
 * fetch the current value whenever they need it.
 */
#include "platform/gtk/user_presses.hpp"

namespace quorin::platform::gtk {

namespace {

constexpr char count_key[] = "quorin-user-presses";

gboolean seen(GtkEventControllerLegacy* controller, GdkEvent* event, gpointer) {
  const auto type = gdk_event_get_event_type(event);
  if (type == GDK_BUTTON_PRESS || type == GDK_KEY_PRESS || type == GDK_TOUCH_BEGIN) {
    auto* widget = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller));
    auto* count = static_cast<std::uint64_t*>(g_object_get_data(G_OBJECT(widget), count_key));
    if (count) ++*count;
  }
  return FALSE;  // only looked at
}

}  // namespace

void count_user_presses(GtkWidget* widget) {
  // Zero-filled, and stored before the controller that looks it up is added.
  g_object_set_data_full(G_OBJECT(widget), count_key, g_new0(std::uint64_t, 1), g_free);
  auto* controller = gtk_event_controller_legacy_new();
  gtk_event_controller_set_propagation_phase(controller, GTK_PHASE_CAPTURE);
  g_signal_connect(controller, "event", G_CALLBACK(seen), nullptr);
  gtk_widget_add_controller(widget, controller);
}

std::uint64_t user_presses(GtkWidget* widget) {
  const auto* count = static_cast<const std::uint64_t*>(g_object_get_data(G_OBJECT(widget), count_key));
  return count ? *count : 0;
}

}  // namespace quorin::platform::gtk
