#pragma once
// Shared pieces of the pane tests: a clock moved by hand, a scripted bind transport that can hold
// a request in flight, and a harness with a fake shell, a pane and a runtime.
#include "commands/result.hpp"
#include "quorin/build_config.hpp"
#include "runtime/runtime.hpp"
#include "support/fake_platform.hpp"
#include "whatsapp_browser/bind_client.hpp"
#include "whatsapp_browser/browser_pane.hpp"
#include "whatsapp_browser/page_guard.hpp"
#include "whatsapp_browser/pane_clock.hpp"
#include "whatsapp_browser/whatsapp_bind.hpp"

#include <asio/async_result.hpp>
#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorin::whatsapp_browser::test {

using namespace std::chrono_literals;

// Time moves only when the test says so. advance() wakes every sleeper whose deadline has come;
// jump() moves time without waking anyone, as when the runtime is slow to resume a task.
class ManualClock final : public PaneClock {
 public:
  time_point now() const override {
    std::lock_guard lock(mutex_);
    return now_;
  }

  asio::awaitable<void> sleep_until(time_point deadline) override {
    co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(
        [this, deadline](auto handler) {
          auto executor = asio::get_associated_executor(handler);
          auto shared = std::make_shared<decltype(handler)>(std::move(handler));
          std::function<void()> wake = [executor, shared] {
            asio::post(executor, [shared] { std::move(*shared)(); });
          };
          std::unique_lock lock(mutex_);
          if (deadline <= now_) {
            lock.unlock();
            wake();
            return;
          }
          sleepers_.push_back({deadline, std::move(wake)});
        },
        asio::use_awaitable);
  }

  void jump(duration by) {
    std::lock_guard lock(mutex_);
    now_ += by;
  }
  void advance(duration by) {
    std::vector<std::function<void()>> due;
    {
      std::lock_guard lock(mutex_);
      now_ += by;
      for (auto it = sleepers_.begin(); it != sleepers_.end();) {
        if (it->deadline <= now_) {
          due.push_back(std::move(it->wake));
          it = sleepers_.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (auto& wake : due) wake();
  }
  std::size_t sleepers() const {
    std::lock_guard lock(mutex_);
    return sleepers_.size();
  }

 private:
  struct Sleeper {
    time_point deadline;
    std::function<void()> wake;
  };
  mutable std::mutex mutex_;
  time_point now_ = clock::now();
  std::vector<Sleeper> sleepers_;
};

// Answers every request with `answer` (by default a valid bind for `profile`), optionally
// holding each request until open() is called.
class ScriptedTransport final : public BindTransport {
 public:
  BindResponse post(const std::string& json_body) override {
    std::unique_lock lock(mutex_);
    requests_.push_back(json_body);
    changed_.notify_all();
    changed_.wait(lock, [&] { return !held_; });
    return answer_;
  }

  void answer(BindResponse response) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(response);
  }
  void answer_valid(const std::string& profile, long lease_ms) {
    answer({BindResponse::Stage::complete, 200,
            R"({"profile":")" + profile + R"(","leaseMs":)" + std::to_string(lease_ms) + "}"});
  }
  void hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void open() {
    std::lock_guard lock(mutex_);
    held_ = false;
    changed_.notify_all();
  }
  bool wait_for_requests(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return requests_.size() >= count; });
  }
  std::vector<std::string> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> requests_;
  BindResponse answer_;
  bool held_ = false;
};

inline const std::string profile_a(32, 'a');
inline const std::string profile_b(32, 'b');
inline const std::string ticket_a = std::string(64, '1');

inline std::string erp_url(std::string_view rest) { return std::string(build::erp_origin) + std::string(rest); }

// A command's outcome in a form that a coroutine can hand back (Result has no empty state).
struct Outcome {
  bool ok = false;
  std::string text;  // JSON on success, the message on failure
};
inline Outcome outcome_of(const commands::Result& result) {
  return {result.is_ok(), result.is_ok() ? result.json_text() : result.message()};
}
inline Outcome success() { return {true, "null"}; }
inline Outcome failure(std::string_view message) { return {false, std::string(message)}; }
inline bool operator==(const Outcome& a, const Outcome& b) { return a.ok == b.ok && a.text == b.text; }
inline std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  return out << (o.ok ? "ok " : "fail ") << o.text;
}

// Waits for a condition that a spawned task brings about.
inline bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

inline void run_void(runtime::Runtime& runtime, asio::awaitable<void> task) {
  std::promise<void> done;
  auto future = done.get_future();
  asio::co_spawn(runtime.executor(), std::move(task), [&done](std::exception_ptr error) {
    if (error)
      done.set_exception(error);
    else
      done.set_value();
  });
  future.get();
}

struct PaneHarness {
  explicit PaneHarness(std::unique_ptr<BindTransport> client = nullptr) {
    if (!client) {
      auto scripted_client = std::make_unique<ScriptedTransport>();
      scripted = scripted_client.get();
      scripted->answer_valid(profile_a, 60000);
      client = std::move(scripted_client);
    }
    pane = std::make_shared<BrowserPane>(std::move(client), clock);
    main_view = shell.add_view("main", erp_url("/whatsapp"));
  }
  ~PaneHarness() {
    // Nothing may be left waiting, or the runtime's join below never ends.
    if (scripted) scripted->open();
    clock->advance(24h);
    runtime.join();
  }

  std::shared_ptr<quorin::testing::FakeWebView> add_whatsapp_view() {
    return shell.add_view(std::string(whatsapp_view_label), "https://web.whatsapp.com/");
  }

  // Arguments as named locals: GCC 12 destroys temporaries inside a co_await expression twice.
  asio::awaitable<Outcome> bind_task(std::string ticket, std::shared_ptr<platform::WebView> caller,
                                     platform::Shell* via = nullptr) {
    commands::WhatsappBindArgs args{std::move(ticket)};
    commands::CallContext context{std::move(caller)};
    auto task = whatsapp_bind(pane, via ? *via : shell, runtime, std::move(args), std::move(context));
    const commands::Result result = co_await std::move(task);
    co_return outcome_of(result);
  }
  Outcome bind(std::string ticket = ticket_a) { return start_bind(std::move(ticket)).get(); }
  std::future<Outcome> start_bind(std::string ticket = ticket_a, std::shared_ptr<platform::WebView> caller = nullptr,
                                  platform::Shell* via = nullptr) {
    auto promise = std::make_shared<std::promise<Outcome>>();
    auto future = promise->get_future();
    asio::co_spawn(runtime.executor(), bind_task(std::move(ticket), caller ? caller : main_view, via),
                   [promise](std::exception_ptr error, Outcome outcome) {
                     if (error)
                       promise->set_exception(error);
                     else
                       promise->set_value(std::move(outcome));
                   });
    return future;
  }
  void release() { run_void(runtime, pane->release(shell)); }
  std::optional<Lease> stored_lease() {
    auto access = pane->lease.lock();
    return access ? **access : std::nullopt;
  }

  quorin::testing::FakeShell shell;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  ScriptedTransport* scripted = nullptr;
  std::shared_ptr<BrowserPane> pane;
  std::shared_ptr<quorin::testing::FakeWebView> main_view;
  runtime::Runtime runtime;  // last: joined before anything it runs against goes away
};

}  // namespace quorin::whatsapp_browser::test
