#pragma once
// Locks that become unusable for the rest of the run once a holder fails abnormally (an exception
// escapes while the lock is held). State guarded by such a lock may be half-updated, so nobody may
// trust it again; there is deliberately no way to clear the flag.
#include <asio/any_io_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include <atomic>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace quorin::runtime {

// Releases its owner on destruction and tells it whether the holder failed: an exception that
// started after the guard was taken and is still unwinding.
template <class Owner>
class PoisonGuard {
 public:
  PoisonGuard(PoisonGuard&& other) noexcept
      : owner_(std::exchange(other.owner_, nullptr)), exceptions_(other.exceptions_) {}
  PoisonGuard(const PoisonGuard&) = delete;
  PoisonGuard& operator=(const PoisonGuard&) = delete;
  PoisonGuard& operator=(PoisonGuard&&) = delete;
  ~PoisonGuard() {
    if (owner_) owner_->release(std::uncaught_exceptions() > exceptions_);
  }

 private:
  friend Owner;
  explicit PoisonGuard(Owner* owner) : owner_(owner), exceptions_(std::uncaught_exceptions()) {}
  Owner* owner_;
  int exceptions_;
};

// Blocking variant, for work that runs on the blocking pool or holds the lock only briefly.
class PoisonMutex {
 public:
  using Guard = PoisonGuard<PoisonMutex>;

  // Empty when the lock is poisoned.
  std::optional<Guard> lock() {
    mutex_.lock();
    if (poisoned_.load()) {
      mutex_.unlock();
      return std::nullopt;
    }
    return Guard(this);
  }

  bool poisoned() const { return poisoned_.load(); }
  // For tests and for holders that detect a failure without an exception.
  void poison() { poisoned_.store(true); }

 private:
  friend Guard;
  void release(bool failed) {
    if (failed) poisoned_.store(true);
    mutex_.unlock();
  }

  std::mutex mutex_;
  std::atomic<bool> poisoned_{false};
};

// Asynchronous variant for locks held across a co_await (a view lock held while the UI thread
// creates a web view): waiting suspends the coroutine instead of blocking a pool thread, and
// waiters are served in arrival order.
class AsyncPoisonMutex {
 public:
  using Guard = PoisonGuard<AsyncPoisonMutex>;

  // Resolves to an empty optional when the lock is (or becomes, while waiting) poisoned.
  asio::awaitable<std::optional<Guard>> lock() {
    // A free or poisoned lock answers at once: posting the answer would send the caller through
    // the pool's queue, often to another thread.
    if (const auto now = try_lock()) co_return *now ? std::optional<Guard>(Guard(this)) : std::nullopt;
    const bool acquired = co_await asio::async_initiate<decltype(asio::use_awaitable), void(bool)>(
        [this](auto handler) {
          auto executor = asio::get_associated_executor(handler);
          std::unique_lock state(state_mutex_);
          if (poisoned_) {
            state.unlock();
            asio::post(executor, [h = std::move(handler)]() mutable { std::move(h)(false); });
          } else if (!held_) {
            held_ = true;
            state.unlock();
            asio::post(executor, [h = std::move(handler)]() mutable { std::move(h)(true); });
          } else {
            // Completion handlers are move-only; std::function needs a copyable callable.
            auto shared = std::make_shared<decltype(handler)>(std::move(handler));
            waiters_.push_back([executor, shared](bool granted) {
              asio::post(executor, [shared, granted] { std::move(*shared)(granted); });
            });
          }
        },
        asio::use_awaitable);
    if (!acquired) co_return std::nullopt;
    co_return Guard(this);
  }

  bool poisoned() const {
    std::lock_guard state(state_mutex_);
    return poisoned_;
  }

 private:
  friend Guard;
  // True when taken, false when poisoned, nothing when another holds it.
  std::optional<bool> try_lock() {
    std::lock_guard state(state_mutex_);
    if (poisoned_) return false;
    if (held_) return std::nullopt;
    held_ = true;
    return true;
  }
  void release(bool failed) {
    std::deque<std::function<void(bool)>> refused;
    std::function<void(bool)> next;
    {
      std::lock_guard state(state_mutex_);
      if (failed) poisoned_ = true;
      if (poisoned_) {
        refused.swap(waiters_);
        held_ = false;
      } else if (!waiters_.empty()) {
        next = std::move(waiters_.front());  // ownership passes straight to the next waiter
        waiters_.pop_front();
      } else {
        held_ = false;
      }
    }
    if (next) next(true);
    for (auto& waiter : refused) waiter(false);
  }

  mutable std::mutex state_mutex_;
  bool held_ = false;
  bool poisoned_ = false;
  std::deque<std::function<void(bool)>> waiters_;
};

}  // namespace quorin::runtime
