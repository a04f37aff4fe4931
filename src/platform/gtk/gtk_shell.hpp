/*
 * Maps labels to web views under one mutex, so the lookup, add and forget methods may be called
 * from any thread. Lookups return shared ownership: a view found here stays alive for its caller
 * even if it is forgotten meanwhile. Work on the widgets does not belong under this lock; it goes
 * through the queue as tasks for the UI thread.
 */
#pragma once
// The Shell: the web views by label, and the way to the UI thread.
#include "platform/gtk/gtk_web_view.hpp"
#include "platform/gtk/ui_queue.hpp"
#include "platform/web_view.hpp"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace quorin::platform::gtk {

class GtkShell final : public Shell {
 public:
  explicit GtkShell(UiQueue& queue) : queue_(queue) {}

  std::shared_ptr<WebView> find_web_view(std::string_view label) override { return find(label); }
  std::shared_ptr<GtkWebView> find(std::string_view label) {
    std::lock_guard lock(mutex_);
    const auto found = views_.find(std::string(label));
    return found == views_.end() ? nullptr : found->second;
  }
  void add(const std::shared_ptr<GtkWebView>& view) {
    std::lock_guard lock(mutex_);
    views_[view->label()] = view;
  }
  // Erases only while the label still maps to this very object, so a late call for an old view
  // cannot remove a newer one added under the same label.
  void forget(const std::string& label, const GtkWebView* which) {
    std::lock_guard lock(mutex_);
    const auto found = views_.find(label);
    if (found != views_.end() && found->second.get() == which) views_.erase(found);
  }

  // Defined with the child views (child_views.cpp).
  void create_child_web_view(ChildWebViewOptions options,
                             std::function<void(std::shared_ptr<WebView>)> created) override;
  void run_on_ui(std::function<void()> task) override { queue_.post(std::move(task)); }
  bool window_is_active(std::string_view label) const override;

 private:
  UiQueue& queue_;
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<GtkWebView>> views_;
};

}  // namespace quorin::platform::gtk
