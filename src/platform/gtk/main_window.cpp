// The main window: builds the window, its overlay and the main view, and wires the view's hooks.
#include "platform/gtk/main_window.hpp"

#include "platform/gtk/barrier.hpp"
#include "platform/gtk/content_filter.hpp"
#include "platform/gtk/downloads.hpp"
#include "platform/gtk/error_page.hpp"
#include "platform/gtk/navigation_policy.hpp"
#include "platform/gtk/network_session.hpp"
#include "platform/gtk/page_calls.hpp"
#include "platform/gtk/popups.hpp"
#include "platform/gtk/process_termination.hpp"
#include "platform/gtk/shell_defaults.hpp"

#include <iostream>

#include <utility>
#include <vector>

namespace quorin::platform::gtk {

namespace {

void on_uri_changed(WebKitWebView* view, GParamSpec*, gpointer data) {
  barrier("address change", [&] { static_cast<MainWindow*>(data)->view->address_changed(webkit_web_view_get_uri(view)); });
}

// Every new document of the top frame passes COMMITTED, back/forward-cache restores included;
// a download, a blocked or failed load and same-document changes never do.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* w = static_cast<MainWindow*>(data);
  barrier("load progress", [&] {
    if (event == WEBKIT_LOAD_STARTED) w->view->load_started();
    if (event == WEBKIT_LOAD_FINISHED) w->view->load_ended();
    if (event != WEBKIT_LOAD_COMMITTED) return;
    const char* uri = webkit_web_view_get_uri(view);
    w->view->load_committed(uri);
    if (w->settings.committed_hook) w->settings.committed_hook(uri ? uri : "");
  });
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer data) {
  barrier("load failure", [&] { static_cast<MainWindow*>(data)->view->load_ended(); });
  return FALSE;  // the navigation policy's handler decides what is shown
}

// UI thread: builds the top-level filter before the view loads anything, running the loop until
// it is in place.
bool filter_top_level(MainWindow& w) {
  struct State {
    bool done = false, ok = false;
  };
  auto state = std::make_shared<State>();
  add_top_level_filter(w.content.get(), w.settings.browser_data_directory / "content-filters", w.settings.page_origin,
                       [state](bool ok) {
                         state->ok = ok;
                         state->done = true;
                       });
  while (!state->done) g_main_context_iteration(nullptr, TRUE);
  return state->ok;
}

// The page is gone with its process; what to load instead is the hook's decision. Loaded from the
// queue, once WebKit has finished tearing the old process down.
void on_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* w = static_cast<MainWindow*>(data);
  if (!w->settings.process_terminated_hook) return;
  barrier("process termination", [&] {
    const auto again = w->settings.process_terminated_hook(termination_reason(reason), w->view->current_url());
    if (!again) return;
    w->shell->run_on_ui([view = w->view, url = *again] {
      if (view->view()) webkit_web_view_load_uri(view->view(), url.c_str());
    });
  });
}

}  // namespace

std::variant<std::unique_ptr<MainWindow>, std::string> open_main_window(GtkApplication* app, GtkShell& shell,
                                                                       MainWindowSettings settings) {
  auto w = std::make_unique<MainWindow>();
  w->shell = &shell;
  w->settings = std::move(settings);
  const auto& s = w->settings;

  w->session = persistent_session(s.browser_data_directory);
  if (auto error = load_page_call_extension(s.page_origin)) return std::move(*error);
  w->content = Ref<WebKitUserContentManager>(webkit_user_content_manager_new());
  // Never on the shell's own error page.
  const char* const not_on[] = {error_page_pattern, nullptr};
  for (const auto& source : s.init_scripts) {
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, not_on);
    webkit_user_content_manager_add_script(w->content.get(), script);
    webkit_user_script_unref(script);
  }
  if (!filter_top_level(*w)) return std::string("the navigation filter could not be built");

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
  gtk_widget_set_size_request(overlay, s.min_width, s.min_height);
  gtk_window_set_child(GTK_WINDOW(window), overlay);

  w->view = std::make_shared<GtkWebView>(shell, s.label, WEBKIT_WEB_VIEW(web_view), GTK_OVERLAY(overlay), false);
  receive_page_calls(WEBKIT_WEB_VIEW(web_view), w.get(), w->view);
  g_signal_connect(web_view, "load-changed", G_CALLBACK(on_load_changed), w.get());
  g_signal_connect(web_view, "load-failed", G_CALLBACK(on_load_failed), w.get());
  connect_main_navigation_policy(WEBKIT_WEB_VIEW(web_view), w.get());
  connect_error_page(WEBKIT_WEB_VIEW(web_view),
                     [](const std::string& line) { std::cerr << "quorin: " << line << std::endl; });
  connect_shell_keys(GTK_OVERLAY(overlay));
  enable_spell_checking_on_first_input(GTK_OVERLAY(overlay));
  add_view_defaults(WEBKIT_WEB_VIEW(web_view), GTK_OVERLAY(overlay),
                    {[view = WEBKIT_WEB_VIEW(web_view)] {
                       if (!retry_failed_load(view)) webkit_web_view_reload(view);
                     },
                     w->content.get()});
  connect_main_popups(WEBKIT_WEB_VIEW(web_view), w.get());
  g_signal_connect(web_view, "notify::uri", G_CALLBACK(on_uri_changed), w.get());
  g_signal_connect(web_view, "web-process-terminated", G_CALLBACK(on_process_terminated), w.get());
  connect_main_downloads(w->session.get(), w.get());
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* mw = static_cast<MainWindow*>(data);
                     mw->shell->forget(mw->view->label(), mw->view.get());
                   }),
                   w.get());
  shell.add(w->view);
  gtk_window_present(GTK_WINDOW(window));
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(web_view), s.start_url.c_str());
  return w;
}

}  // namespace quorin::platform::gtk
