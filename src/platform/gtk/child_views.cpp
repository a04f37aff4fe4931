// Child views: creating one over its parent's overlay, and its load-progress and address hooks.
#include "platform/gtk/child_views.hpp"

#include "platform/gtk/cutout_view.hpp"
#include "platform/gtk/gtk_shell.hpp"
#include "platform/gtk/gtk_web_view.hpp"
#include "platform/gtk/navigation_policy.hpp"
#include "platform/gtk/network_session.hpp"
#include "platform/gtk/permission_prompt.hpp"
#include "platform/gtk/popups.hpp"
#include "platform/gtk/process_termination.hpp"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

namespace quorin::platform::gtk {

namespace {

// Passes on only start and finish; redirects and commits are ignored. WebKit also emits the
// finished event after a failed load, so it does not mean success. A view without an address yet
// reports an empty string.
void child_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* hooks = static_cast<ChildHooks*>(data);
  if (!hooks->options.page_load_handler) return;
  const char* uri = webkit_web_view_get_uri(view);
  if (event == WEBKIT_LOAD_STARTED) hooks->options.page_load_handler(PageLoadEvent::started, uri ? uri : "");
  if (event == WEBKIT_LOAD_FINISHED) hooks->options.page_load_handler(PageLoadEvent::finished, uri ? uri : "");
}

// Only translates WebKit's reason and forwards it; the view is neither reloaded nor removed here.
void child_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* hooks = static_cast<ChildHooks*>(data);
  if (hooks->options.process_terminated) hooks->options.process_terminated(termination_reason(reason));
}

}  // namespace

// The outcome arrives through `created`, inside the UI task: the new view, or null when the
// request is refused.
void GtkShell::create_child_web_view(ChildWebViewOptions options,
                                     std::function<void(std::shared_ptr<WebView>)> created) {
  run_on_ui([this, options = std::move(options), created = std::move(created)]() mutable {
    auto parent = find(options.parent_label);
    // The parent must be registered and have both a view and an overlay, and the new label must be
    // free: a duplicate is refused and the existing view stays.
    if (!parent || !parent->view() || !parent->overlay() || find(options.label)) {
      if (created) created(nullptr);
      return;
    }
    std::error_code ignored;
    std::filesystem::create_directories(options.profile_directory, ignored);
    auto session = persistent_session(options.profile_directory);
    // The network session can only be given at construction, so the widget is built through
    // g_object_new with the profile's session already in place.
    auto* widget = GTK_WIDGET(g_object_new(QUORIN_TYPE_CUTOUT_VIEW, "network-session", session.get(), nullptr));
    auto view = std::make_shared<GtkWebView>(*this, options.label, WEBKIT_WEB_VIEW(widget), parent->overlay(), true);
    view->apply_bounds(options.bounds);
    gtk_overlay_add_overlay(parent->overlay(), widget);

    // Copied out first because the next line moves `options` into the hooks; from there on the
    // other settings are read through `hooks->options`.
    const auto start_url = options.start_url;
    auto* hooks = new ChildHooks{std::move(options)};
    // The widget owns the hooks and deletes them when its data is cleared, so the handlers below
    // can hold the raw pointer without owning it.
    g_object_set_data_full(G_OBJECT(widget), "quorin-child-hooks", hooks,
                           [](gpointer p) { delete static_cast<ChildHooks*>(p); });
    connect_child_navigation_policy(WEBKIT_WEB_VIEW(widget), hooks);
    connect_child_popups(WEBKIT_WEB_VIEW(widget), hooks);
    connect_permission_prompt(WEBKIT_WEB_VIEW(widget), parent->overlay(), hooks->options.profile_directory);
    g_signal_connect(widget, "load-changed", G_CALLBACK(child_load_changed), hooks);
    g_signal_connect(widget, "web-process-terminated", G_CALLBACK(child_process_terminated), hooks);
    // The view object outlives the widget's signals: both are dropped together on close.
    auto* url_target = new std::weak_ptr<GtkWebView>(view);
    // A strong pointer here would keep the view object alive as long as the signal connection. The
    // weak one makes the handler do nothing once the object is gone, and the closure's destroy
    // callback frees it.
    g_signal_connect_data(widget, "notify::uri", G_CALLBACK(+[](WebKitWebView* w, GParamSpec*, gpointer data) {
                            if (auto v = static_cast<std::weak_ptr<GtkWebView>*>(data)->lock()) {
                              v->set_current_url(webkit_web_view_get_uri(w));
                            }
                          }),
                          url_target, [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<GtkWebView>*>(data); },
                          GConnectFlags{});
    add(view);
    // Loading comes last: the policy, popup, permission and load handlers are connected by now and
    // so see the very first request, and the label is already registered.
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(widget), start_url.c_str());
    if (created) created(view);
  });
}

}  // namespace quorin::platform::gtk
