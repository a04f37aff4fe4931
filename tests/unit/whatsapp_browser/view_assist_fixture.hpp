/*
 * Gives command tests a pane whose time, lease, data directory and web views are set by hand. A
 * derived test installs a command into bodies, grants a lease and passes the command's coroutine
 * to run_command, which runs it on the runtime and blocks until its Result arrives. The fixture
 * and the pane share one clock, so advancing it makes a lease lapse without any expiry task. The
 * destructor joins the runtime before it deletes the directory the commands may have written to.
 */
#pragma once
// A pane with a hand-set lease, a fake shell with the main window on the ERP WhatsApp page, and a
// throw-away local data directory: what the view and assist command tests share.
#include "whatsapp_browser/browser_pane.hpp"
#include "whatsapp_browser/whatsapp_web_url.hpp"

#include "commands/command_registry.hpp"
#include "quorin/build_config.hpp"
#include "support/fake_platform.hpp"

#include <asio/co_spawn.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <memory>
#include <string>
#include <unistd.h>

namespace quorin::testing {

// Time is one atomic tick count, so the test thread can advance it while runtime threads read it.
class ManualPaneClock final : public whatsapp_browser::PaneClock {
 public:
  time_point now() const override { return time_point(duration(ticks_.load())); }
  // Completes at once whatever the deadline and leaves the time alone, so no sleeping task can
  // hold up the runtime's join.
  asio::awaitable<void> sleep_until(time_point) override { co_return; }
  void advance(duration by) { ticks_.fetch_add(by.count()); }

 private:
  std::atomic<duration::rep> ticks_{duration(std::chrono::hours(1)).count()};
};

class NoBindTransport final : public whatsapp_browser::BindTransport {
 public:
  whatsapp_browser::BindResponse post(const std::string&) override { return {}; }
};

class FakeDirectories final : public platform::DataDirectories {
 public:
  explicit FakeDirectories(std::filesystem::path root) : root_(std::move(root)) {}
  std::filesystem::path local_data_directory() const override { return root_; }
  // The root has no lock, so change it while no command is running.
  void set_root(std::filesystem::path root) { root_ = std::move(root); }

 private:
  std::filesystem::path root_;
};

// The fake shell, with a way to put a hand-made web view under a label.
class TestShell : public FakeShell {
 public:
  // A view set by put_view wins over the fake shell's own, even when it is a null pointer. The
  // inner scope releases the mutex before the base class is called.
  std::shared_ptr<platform::WebView> find_web_view(std::string_view label) override {
    {
      std::lock_guard lock(mutex_);
      if (const auto found = overrides_.find(std::string(label)); found != overrides_.end()) return found->second;
    }
    return FakeShell::find_web_view(label);
  }
  void put_view(const std::string& label, std::shared_ptr<platform::WebView> view) {
    std::lock_guard lock(mutex_);
    overrides_[label] = std::move(view);
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<platform::WebView>> overrides_;
};

inline std::string erp_page(std::string_view path) { return std::string(build::erp_origin) + std::string(path); }
inline std::string whatsapp_page(std::string_view path = "/") {
  return std::string(build::whatsapp_origin) + std::string(path);
}

// Starts a command body on the runtime; Result has no empty state, so it travels in an optional.
inline std::future<commands::Result> start_command(runtime::Runtime& runtime, asio::awaitable<commands::Result> body) {
  auto promise = std::make_shared<std::promise<commands::Result>>();
  auto future = promise->get_future();
  // The lambda captures nothing because captures would die with it when start_command returns,
  // while a parameter lives on in the coroutine's frame.
  auto wrapped = [](asio::awaitable<commands::Result> body) -> asio::awaitable<std::optional<commands::Result>> {
    co_return co_await std::move(body);
  };
  asio::co_spawn(runtime.executor(), wrapped(std::move(body)),
                 [promise](std::exception_ptr error, std::optional<commands::Result> result) {
                   // The optional is empty after an exception, so it is read in the other branch
                   // alone.
                   if (error)
                     promise->set_exception(error);
                   else
                     promise->set_value(std::move(*result));
                 });
  return future;
}

// Call this from the test thread: a runtime thread blocked here could be the one the body needs.
// An exception from the body is rethrown.
inline commands::Result run_command(runtime::Runtime& runtime, asio::awaitable<commands::Result> body) {
  return start_command(runtime, std::move(body)).get();
}

inline constexpr const char* test_profile = "0123456789abcdef0123456789abcdef";

class PaneCommandTest : public ::testing::Test {
 protected:
  PaneCommandTest() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id and the test's names keep tests that run in parallel apart. The directory is
    // cleared of leftovers but not created.
    data_root = std::filesystem::temp_directory_path() /
                ("quorin-pane-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
    std::filesystem::remove_all(data_root);
    directories = std::make_unique<FakeDirectories>(data_root);
  }
  ~PaneCommandTest() override {
    runtime.join();
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(data_root, ignored);
  }

  // Replaces whatever lease is stored, without a bind. The end is counted from the manual clock's
  // present time.
  void grant_lease(std::chrono::seconds length = std::chrono::seconds(60)) {
    auto access = pane->lease.lock();
    ASSERT_TRUE(access);
    **access = whatsapp_browser::Lease{test_profile, clock->now() + length};
  }
  // Puts the main window on another page.
  void navigate_main(const std::string& url) { main->set_url(url); }
  commands::CallContext from_main() { return {main}; }

  std::filesystem::path data_root;
  std::unique_ptr<FakeDirectories> directories;
  std::shared_ptr<ManualPaneClock> clock = std::make_shared<ManualPaneClock>();
  std::shared_ptr<whatsapp_browser::BrowserPane> pane =
      std::make_shared<whatsapp_browser::BrowserPane>(std::make_unique<NoBindTransport>(), clock);
  TestShell shell;
  std::shared_ptr<FakeWebView> main = shell.add_view("main", erp_page("/whatsapp"));
  commands::CommandBodies bodies;
  // Declared last and so destroyed first, before the pane, shell and bodies its tasks refer to.
  runtime::Runtime runtime{2, 1};
};

}  // namespace quorin::testing
