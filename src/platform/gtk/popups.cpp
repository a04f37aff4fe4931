// New windows a page asks for: the hook's decision, and the plain window an allowed pop-up opens in.
#include "platform/gtk/popups.hpp"

#include "platform/gtk/child_views.hpp"
#include "platform/gtk/gobject_ref.hpp"
#include "platform/gtk/main_window.hpp"
#include "platform/gtk/request_uri.hpp"

#include <gtk/gtk.h>

#include <string>

namespace quorin::platform::gtk {

namespace {

// A plain window of its own for a popup on the ERP origin. A view related to the opener would
// share the opener's content manager, and with it the bridge and the call function; so the page
// is opened afresh in a view with an empty content manager and the same network session (the
// ERP sign-in carries over). The page's window.open() then returns null, as with "noopener".
// The window is not tracked and does not keep the application running.
void open_unmanaged_window(WebKitNetworkSession* session, const std::string& uri) {
  Ref<WebKitUserContentManager> content(webkit_user_content_manager_new());
  auto* popup = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session, "user-content-manager",
                                        content.get(), nullptr));
  auto* window = gtk_window_new();
  gtk_window_set_default_size(GTK_WINDOW(window), 1024, 768);
  gtk_window_set_child(GTK_WINDOW(window), popup);
  g_object_bind_property(popup, "title", window, "title", G_BINDING_DEFAULT);
  g_signal_connect(popup, "close", G_CALLBACK(+[](WebKitWebView* view, gpointer) {
                     if (auto* root = gtk_widget_get_root(GTK_WIDGET(view)); root && GTK_IS_WINDOW(root)) {
                       gtk_window_destroy(GTK_WINDOW(root));
                     }
                   }),
                   nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(popup), uri.c_str());
  gtk_window_present(GTK_WINDOW(window));
}

GtkWidget* main_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  auto* w = static_cast<MainWindow*>(data);
  const auto uri = request_uri(webkit_navigation_action_get_request(action));
  if (w->settings.new_window_hook(uri)) open_unmanaged_window(w->session.get(), uri);
  return nullptr;
}

GtkWidget* child_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  auto* hooks = static_cast<ChildHooks*>(data);
  // The handler is asked, but no window is ever opened from a child view.
  if (hooks->options.new_window_handler) {
    (void)hooks->options.new_window_handler(request_uri(webkit_navigation_action_get_request(action)));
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
