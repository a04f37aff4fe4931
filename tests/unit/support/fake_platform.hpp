/*
 * Gives tests a web view, a shell and a URL opener that live in memory, record what is asked of
 * them and let the test choose the outcome. The shell holds views by label; the code under test
 * looks one up, or has one created through the shell's UI queue, then acts on it, and the test
 * reads back copies of the recorded calls and state. Recorded lists sit behind a mutex in each
 * fake, so a test can inspect them while another thread uses the fake. Result callbacks and queued
 * tasks run after those locks are released.
 */
#pragma once
// Small in-memory stand-ins for the platform interfaces. The fake "UI thread" is whoever calls
// FakeShell::run_ui_tasks(): queued work runs there in order, as on the real shell.
#include "platform/web_view.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace quorin::testing {

// Starts out visible, open and at scale 1. Closing only sets a flag: later calls on the view are
// still recorded and applied.
class FakeWebView : public platform::WebView {
 public:
  FakeWebView(std::string label, std::optional<std::string> url) : label_(std::move(label)), url_(std::move(url)) {}

  std::string label() const override { return label_; }
  std::optional<std::string> current_url() const override {
    std::lock_guard lock(mutex_);
    return url_;
  }
  void set_url(std::optional<std::string> url) {
    std::lock_guard lock(mutex_);
    url_ = std::move(url);
  }

  void set_bounds(platform::LogicalRect bounds) override { record("bounds", [&] { bounds_ = bounds; }); }
  void show() override { record("show", [&] { visible_ = true; }); }
  void hide() override { record("hide", [&] { visible_ = false; }); }
  void reload() override { record("reload", [] {}); }
  void close() override { record("close", [&] { closed_ = true; }); }
  void focus() override { record("focus", [] {}); }
  void evaluate(std::string script, platform::EvaluateCallback done) override {
    std::optional<std::string> answer;
    {
      std::lock_guard lock(mutex_);
      calls_.push_back("evaluate");
      scripts_.push_back(script);
      // Runs with mutex_ held, and that mutex is not recursive. An evaluator may call press(),
      // which is atomic, but not a method that locks, such as calls() or set_url().
      if (evaluator_) answer = evaluator_(script);
    }
    // Called after the lock is released, so the callback may use this view again. The answer is
    // empty when no evaluator is set or the evaluator returned nothing.
    if (done) done(std::move(answer));
  }

  double scale_factor() const override { return scale_; }
  platform::DeviceRect device_bounds() const override {
    std::lock_guard lock(mutex_);
    // The origin stays at 0, 0 and the size is cut to whole pixels: a width of 101 at scale 1.5
    // gives 151.5, reported as 151.
    return {0, 0, static_cast<std::int32_t>(bounds_.width * scale_), static_cast<std::int32_t>(bounds_.height * scale_)};
  }
  bool set_cutout(const std::vector<platform::DeviceRect>& holes) override {
    std::lock_guard lock(mutex_);
    calls_.push_back("cutout");
    // Kept even when the method is set to report failure, so a test can still see which holes were
    // asked for.
    holes_ = holes;
    return cutout_works_;
  }
  std::uint64_t user_presses() const override { return presses_.load(); }

  // Test controls and observations.
  void set_evaluator(std::function<std::optional<std::string>(const std::string&)> evaluator) {
    std::lock_guard lock(mutex_);
    evaluator_ = std::move(evaluator);
  }
  void set_scale(double scale) { scale_ = scale; }
  // The user presses a key or a button in the view (also from inside an evaluator).
  void press() { ++presses_; }
  void set_cutout_works(bool works) { cutout_works_ = works; }
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::vector<std::string> scripts() const {
    std::lock_guard lock(mutex_);
    return scripts_;
  }
  bool visible() const {
    std::lock_guard lock(mutex_);
    return visible_;
  }
  bool closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
  }
  platform::LogicalRect bounds() const {
    std::lock_guard lock(mutex_);
    return bounds_;
  }
  std::vector<platform::DeviceRect> holes() const {
    std::lock_guard lock(mutex_);
    return holes_;
  }

 private:
  template <class F>
  void record(const char* name, F apply) {
    // One lock covers both the log entry and the state change, so another thread cannot see one
    // without the other.
    std::lock_guard lock(mutex_);
    calls_.push_back(name);
    apply();
  }

  mutable std::mutex mutex_;
  std::string label_;
  std::optional<std::string> url_;
  std::vector<std::string> calls_;
  std::vector<std::string> scripts_;
  std::function<std::optional<std::string>(const std::string&)> evaluator_;
  platform::LogicalRect bounds_{};
  std::vector<platform::DeviceRect> holes_;
  double scale_ = 1.0;
  std::atomic<std::uint64_t> presses_{0};
  bool cutout_works_ = true;
  bool visible_ = true;
  bool closed_ = false;
};

class FakeShell : public platform::Shell {
 public:
  std::shared_ptr<FakeWebView> add_view(const std::string& label, std::optional<std::string> url) {
    auto view = std::make_shared<FakeWebView>(label, std::move(url));
    std::lock_guard lock(mutex_);
    // A label already in use now points to the new view; the old one lives on for whoever still
    // holds it.
    views_[label] = view;
    return view;
  }
  void forget(const std::string& label) {
    std::lock_guard lock(mutex_);
    views_.erase(label);
  }

  std::shared_ptr<platform::WebView> find_web_view(std::string_view label) override {
    std::lock_guard lock(mutex_);
    // Like the real shell, a closed view's label is forgotten at once.
    const auto found = views_.find(std::string(label));
    // A closed view stays in the map and is merely hidden here; forget() is what erases it.
    return found == views_.end() || found->second->closed() ? nullptr : found->second;
  }
  void create_child_web_view(platform::ChildWebViewOptions options,
                             std::function<void(std::shared_ptr<platform::WebView>)> created) override {
    // With inline running, created is called before this method returns; otherwise it waits for
    // run_ui_tasks().
    run_on_ui([this, options = std::move(options), created = std::move(created)]() mutable {
      std::shared_ptr<FakeWebView> view;
      if (creation_works_) {
        view = add_view(options.label, options.start_url);
        // Goes through the recorded setter, so a created view's call list begins with "bounds".
        view->set_bounds(options.bounds);
        std::lock_guard lock(mutex_);
        created_.push_back(options);
      }
      // Null when creation is switched off, in which case the options are not added to created_
      // either.
      created(view);
    });
  }
  void run_on_ui(std::function<void()> task) override {
    {
      std::lock_guard lock(mutex_);
      ui_tasks_.push_back(std::move(task));
    }
    // Outside the lock above. A task that queues more work in inline mode has it run on the spot,
    // before the rest of that task.
    if (run_inline_) run_ui_tasks();
  }
  bool window_is_active(std::string_view) const override { return window_active_; }

  // Runs queued UI work in order (tasks queued meanwhile run too).
  void run_ui_tasks() {
    for (;;) {
      std::function<void()> task;
      {
        std::lock_guard lock(mutex_);
        if (ui_tasks_.empty()) return;
        task = std::move(ui_tasks_.front());
        ui_tasks_.pop_front();
      }
      // The task has left the queue and the lock is free, so it may queue further tasks or look up
      // views.
      task();
    }
  }
  std::size_t queued_ui_tasks() const {
    std::lock_guard lock(mutex_);
    return ui_tasks_.size();
  }
  // By default queued UI work runs at once on the calling thread.
  void set_run_inline(bool run_inline) { run_inline_ = run_inline; }
  void set_creation_works(bool works) { creation_works_ = works; }
  void set_window_active(bool active) { window_active_ = active; }
  std::vector<platform::ChildWebViewOptions> created() const {
    std::lock_guard lock(mutex_);
    return created_;
  }

 private:
  mutable std::recursive_mutex mutex_;
  std::map<std::string, std::shared_ptr<FakeWebView>> views_;
  std::deque<std::function<void()>> ui_tasks_;
  std::vector<platform::ChildWebViewOptions> created_;
  bool run_inline_ = true;
  bool creation_works_ = true;
  bool window_active_ = true;
};

class FakeOpener : public platform::ExternalOpener {
 public:
  void open(const std::string& url) override {
    std::lock_guard lock(mutex_);
    opened_.push_back(url);
  }
  std::vector<std::string> opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> opened_;
};

}  // namespace quorin::testing
