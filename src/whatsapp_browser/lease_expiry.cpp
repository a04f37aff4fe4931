/*
 * Waits for a lease's end, then takes view_lock and the lease lock in that order and drops the
 * lease only after checking it again.
 */
#include "whatsapp_browser/lease_expiry.hpp"

#include <utility>

namespace quorin::whatsapp_browser {

asio::awaitable<void> run_lease_expiry(std::shared_ptr<BrowserPane> pane, platform::Shell& shell,
                                       PaneClock::time_point expires_at) {
  co_await pane->clock().sleep_until(expires_at);
  auto view = co_await pane->view_lock.lock();
  if (!view) co_return;
  auto access = pane->lease.lock();
  if (!access) co_return;
  auto& stored = **access;
  // The stored end decides, not expires_at: if a renewal moved it from 100 to 200, the task waking
  // at 100 changes nothing.
  if (stored && pane->clock().now() >= stored->expires_at) {
    stored.reset();
    (void)pane->close_view(shell, *view);
  }
}

void spawn_lease_expiry(runtime::Runtime& runtime, std::shared_ptr<BrowserPane> pane, platform::Shell& shell,
                        PaneClock::time_point expires_at) {
  runtime.spawn(run_lease_expiry(std::move(pane), shell, expires_at));
}

}  // namespace quorin::whatsapp_browser
