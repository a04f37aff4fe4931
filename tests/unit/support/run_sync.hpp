#pragma once
// Runs a coroutine on the runtime and waits for its value on the test's thread.
#include "runtime/runtime.hpp"

#include <asio/co_spawn.hpp>

#include <future>
#include <utility>

namespace quorin::testing {

template <class T>
T run_sync(runtime::Runtime& runtime, asio::awaitable<T> task) {
  std::promise<T> promise;
  auto future = promise.get_future();
  asio::co_spawn(runtime.executor(), std::move(task), [&promise](std::exception_ptr error, T value) {
    if (error)
      promise.set_exception(error);
    else
      promise.set_value(std::move(value));
  });
  return future.get();
}

}  // namespace quorin::testing
