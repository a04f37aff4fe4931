/*
 * Suspends the awaiting coroutine, not its thread, until a deadline, using a timer on that
 * coroutine's own executor.
 */
#include "whatsapp_browser/pane_clock.hpp"

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace quorin::whatsapp_browser {

asio::awaitable<void> SteadyPaneClock::sleep_until(time_point deadline) {
  asio::steady_timer timer(co_await asio::this_coro::executor, deadline);
  // A deadline already past completes the wait without delay.
  co_await timer.async_wait(asio::use_awaitable);
}

}  // namespace quorin::whatsapp_browser
