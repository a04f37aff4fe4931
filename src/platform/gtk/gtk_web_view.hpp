#pragma once
// One WebKit view behind the toolkit-free WebView interface: the main view or a child view.
#include "platform/gtk/gobject_ref.hpp"
#include "platform/web_view.hpp"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorin::platform::gtk {

class GtkShell;

class GtkWebView final : public WebView, public std::enable_shared_from_this<GtkWebView> {
 public:
  GtkWebView(GtkShell& shell, std::string label, WebKitWebView* view, GtkOverlay* overlay, bool child)
      : shell_(shell), label_(std::move(label)), view_(Ref<WebKitWebView>::add(view)),
        overlay_(Ref<GtkOverlay>::add(overlay)), child_(child) {}

  std::string label() const override { return label_; }
  // The committed document's URL: a load in progress changes WebKit's address at once, but the
  // document that runs (and calls) stays the old one until the new one commits.
  std::optional<std::string> current_url() const override {
    std::lock_guard lock(url_mutex_);
    return url_;
  }
  // UI thread, from the view's signals.
  void load_started() {
    std::lock_guard lock(url_mutex_);
    provisional_ = true;
  }
  void load_committed(const char* uri) {
    std::lock_guard lock(url_mutex_);
    provisional_ = false;
    set_url(uri);
  }
  void load_ended() {
    std::lock_guard lock(url_mutex_);
    provisional_ = false;
  }
  // A new address outside a load is a same-document change (history.pushState, a fragment).
  void address_changed(const char* uri) {
    std::lock_guard lock(url_mutex_);
    if (!provisional_) set_url(uri);
  }

  void set_bounds(LogicalRect bounds) override;
  void show() override;
  void hide() override;
  void reload() override;
  void close() override;
  void evaluate(std::string script, EvaluateCallback done) override;
  // Long strings come back through the page's web-process module (text_hand_off.hpp).
  void evaluate_text(std::string expression, EvaluateCallback done) override;
  void focus() override;
  double scale_factor() const override;
  DeviceRect device_bounds() const override;
  bool set_cutout(const std::vector<DeviceRect>& holes) override;
  std::uint64_t user_presses() const override;

  // UI thread.
  WebKitWebView* view() const { return view_.get(); }
  GtkOverlay* overlay() const { return overlay_.get(); }
  void apply_bounds(LogicalRect bounds);

 private:
  template <class F>
  void on_ui(F f);
  void run_script(std::string script, bool handed_off, EvaluateCallback done);

  GtkShell& shell_;
  const std::string label_;
  Ref<WebKitWebView> view_;   // UI thread; empty once closed
  Ref<GtkOverlay> overlay_;   // the main view's overlay that child views sit in
  const bool child_;
  void set_url(const char* uri) {
    if (uri && *uri) {
      url_ = uri;
    } else {
      url_.reset();
    }
  }

  mutable std::mutex url_mutex_;
  std::optional<std::string> url_;
  bool provisional_ = false;
};

// UI thread: makes `overlay` place each child view exactly at the bounds applied to it.
void connect_child_placement(GtkOverlay* overlay);

}  // namespace quorin::platform::gtk
