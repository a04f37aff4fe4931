// The main window: builds the window, its overlay and the main view, and wires the view's hooks.
#include "platform/gtk/main_window.hpp"

#include "platform/gtk/downloads.hpp"
#include "platform/gtk/navigation_policy.hpp"
#include "platform/gtk/network_session.hpp"
#include "platform/gtk/page_calls.hpp"
#include "platform/gtk/popups.hpp"
#include "platform/gtk/process_termination.hpp"

#include <utility>
#include <vector>

namespace quorin::platform::gtk {

namespace {

// The handler data is the GtkWebView itself, not the MainWindow. The address is copied under the
// view's own lock, which lets current_url be read from other threads; a null or empty address
// clears it.
void on_uri_changed(WebKitWebView* view, GParamSpec*, gpointer data) {
  static_cast<GtkWebView*>(data)->set_current_url(webkit_web_view_get_uri(view));
}

// The page is gone with its process; what to load instead is the hook's decision. Loaded from the
// queue, once WebKit has finished tearing the old process down.
void on_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* w = static_cast<MainWindow*>(data);
  if (!w->settings.process_terminated_hook) return;
  // The hook gets the last recorded address, and returning no value leaves the view as it is.
  const auto again = w->settings.process_terminated_hook(termination_reason(reason), w->view->current_url());
  if (!again) return;
  // The task shares ownership of the view and tests it again, because a close may run before the
  // task does.
  w->shell->run_on_ui([view = w->view, url = *again] {
    if (view->view()) webkit_web_view_load_uri(view->view(), url.c_str());
  });
}

}  // namespace

std::variant<std::unique_ptr<MainWindow>, std::string> open_main_window(GtkApplication* app, GtkShell& shell,
                                                                       MainWindowSettings settings) {
  // Allocated first because the signal handlers below keep its raw address; returning the
  // unique_ptr moves ownership but not the object.
  auto w = std::make_unique<MainWindow>();
  w->shell = &shell;
  w->token = random_token();
  w->settings = std::move(settings);
  // The parameter has been moved from, so everything below must read the settings through this
  // reference.
  const auto& s = w->settings;

  w->session = persistent_session(s.browser_data_directory);
  w->content = Ref<WebKitUserContentManager>(webkit_user_content_manager_new());
  // The call function's script goes first, so it is added ahead of the init scripts, which may
  // then rely on it.
  std::vector<std::string> scripts{call_function_script(w->token, s.page_origin)};
  scripts.insert(scripts.end(), s.init_scripts.begin(), s.init_scripts.end());
  for (const auto& source : scripts) {
    // Runs in the top frame only, before the document's own scripts. The two null lists set no
    // address filter, so any limit on origin has to come from the script itself.
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(w->content.get(), script);
    // The manager holds its own reference, so ours is released.
    webkit_user_script_unref(script);
  }
  receive_page_calls(w->content.get(), w.get());

  // Both properties can be set only at construction, so the session and the content manager must
  // be ready before this.
  auto* web_view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", w->session.get(),
                                           "user-content-manager", w->content.get(), nullptr));
  if (!web_view) return std::string("the web view could not be created");
  // Every window.open() reaches the new-window hook, which alone decides; WebKit's own popup
  // blocker would drop script-opened windows before the hook saw them.
  webkit_settings_set_javascript_can_open_windows_automatically(
      webkit_web_view_get_settings(WEBKIT_WEB_VIEW(web_view)), TRUE);
  auto* window = gtk_application_window_new(app);
  if (!window) return std::string("the window could not be created");
  gtk_window_set_title(GTK_WINDOW(window), s.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), s.width, s.height);
  auto* overlay = gtk_overlay_new();
  gtk_overlay_set_child(GTK_OVERLAY(overlay), web_view);
  connect_child_placement(GTK_OVERLAY(overlay));
  // The minimum size is requested on the overlay, and the window cannot shrink below what its
  // content requests.
  gtk_widget_set_size_request(overlay, s.min_width, s.min_height);
  gtk_window_set_child(GTK_WINDOW(window), overlay);

  // The final false marks this as the main view: apply_bounds ignores it and close destroys the
  // window.
  w->view = std::make_shared<GtkWebView>(shell, s.label, WEBKIT_WEB_VIEW(web_view), GTK_OVERLAY(overlay), false);
  connect_main_navigation_policy(WEBKIT_WEB_VIEW(web_view), w.get());
  connect_main_popups(WEBKIT_WEB_VIEW(web_view), w.get());
  g_signal_connect(web_view, "notify::uri", G_CALLBACK(on_uri_changed), w->view.get());
  g_signal_connect(web_view, "web-process-terminated", G_CALLBACK(on_process_terminated), w.get());
  connect_main_downloads(w->session.get(), w.get());
  // Covers a window closed by the user. When GtkWebView::close destroys the window, the label has
  // already been forgotten and this call changes nothing.
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* mw = static_cast<MainWindow*>(data);
                     mw->shell->forget(mw->view->label(), mw->view.get());
                   }),
                   w.get());
  shell.add(w->view);
  gtk_window_present(GTK_WINDOW(window));
  // Loading comes last, so the policy, popup, address and download handlers are connected and the
  // view can be found by label before the first navigation.
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(web_view), s.start_url.c_str());
  return w;
}

}  // namespace quorin::platform::gtk
