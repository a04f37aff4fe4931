/*
 * Checks which threads a Runtime uses for coroutines and for blocking jobs, and how the two poison
 * mutexes behave when a holder leaves normally or by an exception. Coroutines are driven to
 * completion from the test thread with run_sync, which also passes their exceptions on. The
 * asynchronous mutex tests order their coroutines with timers, so the delays have to stay in
 * proportion to each other.
 */
#include "runtime/poison_mutex.hpp"
#include "runtime/runtime.hpp"
#include "support/run_sync.hpp"

#include <asio/steady_timer.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace quorin::runtime {
namespace {

using testing::run_sync;

TEST(Runtime, BlockingJobsRunOffTheTaskPoolAndResultsComeBack) {
  Runtime runtime(1, 1);
  // With a single task thread, this id stands for the whole pool, and the comparisons below cannot
  // depend on which thread happened to be free.
  const auto caller = run_sync(runtime, []() -> asio::awaitable<std::thread::id> {
    co_return std::this_thread::get_id();
  }());
  const auto [job_thread, resumed_thread] = run_sync(runtime, [&]() -> asio::awaitable<std::pair<std::thread::id, std::thread::id>> {
    const auto job = co_await runtime.run_blocking([] { return std::this_thread::get_id(); });
    co_return std::pair{job, std::this_thread::get_id()};
  }());
  EXPECT_NE(job_thread, caller);
  EXPECT_EQ(resumed_thread, caller) << "the caller resumes on its own pool";

  // An exception thrown in the job crosses back to the awaiting coroutine and then leaves run_sync
  // with its type intact.
  EXPECT_THROW(run_sync(runtime, [&]() -> asio::awaitable<int> {
                 co_return co_await runtime.run_blocking([]() -> int { throw std::runtime_error("job failed"); });
               }()),
               std::runtime_error);
}

TEST(PoisonMutex, AnExceptionWhileHeldPoisonsForever) {
  PoisonMutex mutex;
  { auto guard = mutex.lock(); ASSERT_TRUE(guard); }
  EXPECT_TRUE(mutex.lock()) << "a normal release leaves the lock usable";
  try {
    // The guard is destroyed by unwinding while the exception is in flight, and that is what
    // separates this release from the normal one above.
    auto guard = mutex.lock();
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(mutex.poisoned());
  EXPECT_FALSE(mutex.lock());
  // A second attempt shows that a refused lock neither clears the poison nor leaves the mutex
  // held.
  EXPECT_FALSE(mutex.lock());
}

TEST(AsyncPoisonMutex, WaitersAreServedInOrderWithoutBlockingThreads) {
  // One pool thread: if waiting blocked it, the holder could never resume and this would hang.
  Runtime runtime(1, 1);
  AsyncPoisonMutex mutex;
  std::vector<int> order;
  // The coroutines reach their captures through these lambda objects, so the lambdas are named and
  // declared out here, where they outlive the detached coroutines.
  auto holder = [&]() -> asio::awaitable<bool> {
    auto guard = co_await mutex.lock();
    if (!guard) co_return false;
    order.push_back(0);
    asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::milliseconds(20));
    co_await timer.async_wait(asio::use_awaitable);
    order.push_back(1);
    co_return true;
  };
  auto waiter = [&](int id) -> asio::awaitable<bool> {
    auto guard = co_await mutex.lock();
    if (!guard) co_return false;
    order.push_back(id);
    co_return true;
  };
  EXPECT_TRUE(run_sync(runtime, [&]() -> asio::awaitable<bool> {
    using namespace std::chrono_literals;
    auto ex = co_await asio::this_coro::executor;
    // Spawned in this order, they start in this order; the holder then sleeps with the lock.
    asio::co_spawn(ex, holder(), asio::detached);
    asio::co_spawn(ex, waiter(2), asio::detached);
    asio::co_spawn(ex, waiter(3), asio::detached);
    // Nothing awaits the detached coroutines, so this delay must outlast the holder's 20 ms and
    // both waiters. Returning early would check the order too soon.
    asio::steady_timer settle(ex, 200ms);
    co_await settle.async_wait(asio::use_awaitable);
    co_return true;
  }()));
  // 0 directly followed by 1 shows that no waiter got in while the holder slept; 2 before 3 shows
  // first come, first served.
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

TEST(AsyncPoisonMutex, AFailedHolderRefusesCurrentAndLaterWaiters) {
  Runtime runtime(2, 1);
  AsyncPoisonMutex mutex;
  // Atomic because the pool has two threads and a coroutine may resume on either.
  std::atomic<int> refused = 0;
  run_sync(runtime, [&]() -> asio::awaitable<bool> {
    auto ex = co_await asio::this_coro::executor;
    auto failing = [&]() -> asio::awaitable<void> {
      auto guard = co_await mutex.lock();
      // The holder keeps the lock for 200 ms and the first waiter arrives after about 30 ms, so
      // that waiter is already queued when the exception poisons the mutex.
      asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::milliseconds(200));
      co_await timer.async_wait(asio::use_awaitable);
      throw std::runtime_error("holder failed");
    };
    auto waiting = [&]() -> asio::awaitable<void> {
      if (!co_await mutex.lock()) ++refused;
    };
    asio::co_spawn(ex, failing(), asio::detached);
    asio::steady_timer started(ex, std::chrono::milliseconds(30));
    co_await started.async_wait(asio::use_awaitable);
    co_await waiting();  // queued behind the failing holder
    co_await waiting();  // after it
    co_return true;
  }());
  EXPECT_EQ(refused.load(), 2);
  EXPECT_TRUE(mutex.poisoned());
}

}  // namespace
}  // namespace quorin::runtime
