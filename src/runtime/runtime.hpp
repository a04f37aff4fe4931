#pragma once
// The task runtime: an Asio pool for commands and background tasks, and a separate small pool for
// blocking jobs (file and credential-store work), so a slow disk never starves the commands.
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>

#include <cstddef>
#include <exception>
#include <type_traits>
#include <utility>

namespace quorin::runtime {

class Runtime {
 public:
  using Executor = asio::thread_pool::executor_type;

  explicit Runtime(std::size_t task_threads = 4, std::size_t blocking_threads = 2)
      : tasks_(task_threads), blocking_(blocking_threads) {}
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;
  ~Runtime() { join(); }

  Executor executor() { return tasks_.get_executor(); }
  Executor blocking_executor() { return blocking_.get_executor(); }

  // Starts a coroutine as its own task. An escaping exception ends only that task.
  template <class Awaitable>
  void spawn(Awaitable&& task) {
    asio::co_spawn(tasks_, std::forward<Awaitable>(task), [](std::exception_ptr) {});
  }

  // Runs `job` on the blocking pool and resumes the caller on its own executor afterwards; the
  // caller's pool thread is free meanwhile. An exception from `job` is rethrown to the caller.
  template <class Job>
  asio::awaitable<std::invoke_result_t<Job&>> run_blocking(Job job) {
    using R = std::invoke_result_t<Job&>;
    co_return co_await asio::co_spawn(blocking_, invoke_job<R>(std::move(job)), asio::use_awaitable);
  }

  // Waits for every queued task; used at exit and by tests.
  void join() {
    tasks_.join();
    blocking_.join();
  }

 private:
  // A plain coroutine owns the job in its frame; no lambda captures to outlive.
  template <class R, class Job>
  static asio::awaitable<R> invoke_job(Job job) {
    co_return job();
  }

  asio::thread_pool tasks_;
  asio::thread_pool blocking_;
};

}  // namespace quorin::runtime
