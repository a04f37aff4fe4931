// New windows a page asks for: the hook's decision, and the related window an allowed pop-up
// opens in.
#include "platform/gtk/popups.hpp"

#include "platform/gtk/barrier.hpp"
#include "platform/gtk/child_views.hpp"
#include "platform/gtk/content_filter.hpp"
#include "platform/gtk/gobject_ref.hpp"
#include "platform/gtk/main_window.hpp"
#include "platform/gtk/page_calls.hpp"
#include "platform/gtk/request_uri.hpp"

#include <gtk/gtk.h>

#include <string>

namespace quorin::platform::gtk {

namespace {

GtkWidget* main_create(WebKitWebView* opener, WebKitNavigationAction* action, gpointer data);

gboolean popup_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError* error, gpointer data) {
  // The opener's filter holds here too; a stopped document is handed off as the opener's would be.
  if (!blocked_by_filter(error)) return FALSE;
  auto* w = static_cast<MainWindow*>(data);
  barrier("load failure", [&] { (void)w->settings.navigation_hook(failing_uri ? failing_uri : "", false); });
  return TRUE;
}

// A pop-up on the ERP origin opens related to its opener, as in a browser: window.open() returns
// its window, a target=_blank form keeps its method and body, and the session is the opener's.
// The engine gives it the opener's scripts and filter, and it takes the opener's settings, so that
// its scripts' window.open() reaches the hook rather than the engine's own pop-up blocker; its
// calls come from its own view, which may call nothing. The window is not tracked and does not keep the application running.
GtkWidget* open_related_window(WebKitWebView* opener, MainWindow* w) {
  auto* popup = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener, "settings",
                                        webkit_web_view_get_settings(opener), nullptr));
  receive_page_calls(WEBKIT_WEB_VIEW(popup), w, nullptr);
  g_signal_connect(popup, "create", G_CALLBACK(main_create), w);
  g_signal_connect(popup, "load-failed", G_CALLBACK(popup_load_failed), w);
  g_signal_connect(popup, "ready-to-show", G_CALLBACK(+[](WebKitWebView* view, gpointer) {
                     // The engine may say so more than once ("Open Link in New Window" does): the
                     // view has one window, shown again.
                     if (auto* root = gtk_widget_get_root(GTK_WIDGET(view)); root && GTK_IS_WINDOW(root)) {
                       gtk_window_present(GTK_WINDOW(root));
                       return;
                     }
                     auto* window = gtk_window_new();
                     gtk_window_set_default_size(GTK_WINDOW(window), 1024, 768);
                     gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(view));
                     g_object_bind_property(view, "title", window, "title", G_BINDING_SYNC_CREATE);
                     gtk_window_present(GTK_WINDOW(window));
                   }),
                   nullptr);
  g_signal_connect(popup, "close", G_CALLBACK(+[](WebKitWebView* view, gpointer) {
                     if (auto* root = gtk_widget_get_root(GTK_WIDGET(view)); root && GTK_IS_WINDOW(root)) {
                       gtk_window_destroy(GTK_WINDOW(root));
                     }
                   }),
                   nullptr);
  return popup;
}

GtkWidget* main_create(WebKitWebView* opener, WebKitNavigationAction* action, gpointer data) {
  auto* w = static_cast<MainWindow*>(data);
  GtkWidget* popup = nullptr;
  barrier("new-window hook", [&] {
    const auto uri = request_uri(webkit_navigation_action_get_request(action));
    if (w->settings.new_window_hook(uri, webkit_navigation_action_is_user_gesture(action)))
      popup = open_related_window(opener, w);
  });
  return popup;
}

GtkWidget* child_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  auto* hooks = static_cast<ChildHooks*>(data);
  // The handler is asked, but no window is ever opened from a child view.
  if (hooks->options.new_window_handler) {
    barrier("new-window handler",
            [&] { (void)hooks->options.new_window_handler(request_uri(webkit_navigation_action_get_request(action))); });
  }
  return nullptr;
}

}  // namespace

void connect_main_popups(WebKitWebView* view, MainWindow* window) {
  g_signal_connect(view, "create", G_CALLBACK(main_create), window);
}

void connect_child_popups(WebKitWebView* view, ChildHooks* hooks) {
  g_signal_connect(view, "create", G_CALLBACK(child_create), hooks);
}

}  // namespace quorin::platform::gtk
