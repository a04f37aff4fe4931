// Child views: creating one over its parent's overlay, and its load-progress and address hooks.
#include "platform/gtk/child_views.hpp"

#include "platform/gtk/barrier.hpp"
#include "platform/gtk/content_filter.hpp"
#include "platform/gtk/cutout_view.hpp"
#include "platform/gtk/downloads.hpp"
#include "platform/gtk/gtk_shell.hpp"
#include "platform/gtk/gtk_web_view.hpp"
#include "platform/gtk/navigation_policy.hpp"
#include "platform/gtk/network_session.hpp"
#include "platform/gtk/pane_fullscreen.hpp"
#include "platform/gtk/pane_transfer.hpp"
#include "platform/gtk/permission_prompt.hpp"
#include "platform/gtk/popups.hpp"
#include "platform/gtk/process_termination.hpp"
#include "platform/gtk/user_presses.hpp"
#include "platform/gtk/shell_defaults.hpp"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

namespace quorin::platform::gtk {

namespace {

// Loads are reported from the commit on: a navigation the policy or the filter refuses never
// commits, so it tells the page handler nothing.
void child_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* hooks = static_cast<ChildHooks*>(data);
  const char* uri = webkit_web_view_get_uri(view);
  barrier("page load handler", [&] {
    const auto tracked = hooks->view.lock();
    const auto& handler = hooks->options.page_load_handler;
    if (event == WEBKIT_LOAD_STARTED) {
      hooks->committed = false;
      if (tracked) tracked->load_started();
    } else if (event == WEBKIT_LOAD_COMMITTED) {
      hooks->committed = true;
      if (tracked) tracked->load_committed(uri);
      if (handler) handler(PageLoadEvent::started, uri ? uri : "");
    } else if (event == WEBKIT_LOAD_FINISHED) {
      if (tracked) tracked->load_ended();
      if (hooks->committed && handler) handler(PageLoadEvent::finished, uri ? uri : "");
      hooks->committed = false;
    }
  });
}

gboolean child_load_failed_track(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer data) {
  barrier("load failure", [&] {
    if (const auto tracked = static_cast<ChildHooks*>(data)->view.lock()) tracked->load_ended();
  });
  return FALSE;
}

void child_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* hooks = static_cast<ChildHooks*>(data);
  if (!hooks->options.process_terminated) return;
  barrier("process termination", [&] { hooks->options.process_terminated(termination_reason(reason)); });
}

}  // namespace

void GtkShell::create_child_web_view(ChildWebViewOptions options,
                                     std::function<void(std::shared_ptr<WebView>)> created) {
  run_on_ui([this, options = std::move(options), created = std::move(created)]() mutable {
    auto parent = find(options.parent_label);
    if (!parent || !parent->view() || !parent->overlay() || find(options.label)) {
      if (created) created(nullptr);
      return;
    }
    std::error_code ignored;
    std::filesystem::create_directories(options.profile_directory, ignored);
    auto session = persistent_session(options.profile_directory);
    connect_child_downloads(session.get());
    Ref<WebKitUserContentManager> content(webkit_user_content_manager_new());
    // The engine's default holds page-made audio engines "suspended" until a gesture.
    Ref<WebKitWebsitePolicies> policies(options.autoplay ? webkit_website_policies_new_with_policies(
                                                               "autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr)
                                                         : webkit_website_policies_new());
    auto* widget = GTK_WIDGET(g_object_new(QUORIN_TYPE_CUTOUT_VIEW, "network-session", session.get(),
                                           "user-content-manager", content.get(), "website-policies",
                                           policies.get(), nullptr));
    auto view = std::make_shared<GtkWebView>(*this, options.label, WEBKIT_WEB_VIEW(widget), parent->overlay(), true);
    view->apply_bounds(options.bounds);
    gtk_overlay_add_overlay(parent->overlay(), widget);

    const auto start_url = options.start_url;
    const auto filter_directory = options.profile_directory / "content-filters";
    const auto origin = options.top_level_origin;
    auto* hooks = new ChildHooks{std::move(options), view};
    g_object_set_data_full(G_OBJECT(widget), "quorin-child-hooks", hooks,
                           [](gpointer p) { delete static_cast<ChildHooks*>(p); });
    connect_child_navigation_policy(WEBKIT_WEB_VIEW(widget), hooks);
    connect_child_popups(WEBKIT_WEB_VIEW(widget), hooks);
    connect_child_fullscreen(WEBKIT_WEB_VIEW(widget));
    connect_child_transfers(WEBKIT_WEB_VIEW(widget));
    count_user_presses(widget);
    connect_permission_prompt(WEBKIT_WEB_VIEW(widget), parent->overlay(), hooks->options.profile_directory);
    g_signal_connect(widget, "load-changed", G_CALLBACK(child_load_changed), hooks);
    g_signal_connect(widget, "load-failed", G_CALLBACK(child_load_failed_track), hooks);
    g_signal_connect(widget, "web-process-terminated", G_CALLBACK(child_process_terminated), hooks);
    add_view_defaults(WEBKIT_WEB_VIEW(widget), parent->overlay(), {hooks->options.reload_requested, nullptr});
    // The view object outlives the widget's signals: both are dropped together on close.
    auto* url_target = new std::weak_ptr<GtkWebView>(view);
    g_signal_connect_data(widget, "notify::uri", G_CALLBACK(+[](WebKitWebView* w, GParamSpec*, gpointer data) {
                            barrier("address change", [&] {
                              if (auto v = static_cast<std::weak_ptr<GtkWebView>*>(data)->lock()) {
                                v->address_changed(webkit_web_view_get_uri(w));
                              }
                            });
                          }),
                          url_target, [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<GtkWebView>*>(data); },
                          GConnectFlags{});
    add(view);
    // Nothing loads until the origin rule is in place; without it the view stays empty.
    std::weak_ptr<GtkWebView> weak = view;
    add_top_level_filter(content.get(), filter_directory, origin, [weak, start_url](bool ok) {
      const auto v = weak.lock();
      if (ok && v && v->view()) webkit_web_view_load_uri(v->view(), start_url.c_str());
    });
    if (created) created(view);
  });
}

}  // namespace quorin::platform::gtk
