#pragma once
// The task that drops a lease once its end has passed. One per successful bind.
#include "platform/web_view.hpp"
#include "runtime/runtime.hpp"
#include "whatsapp_browser/browser_pane.hpp"

#include <asio/awaitable.hpp>

#include <memory>

namespace quorin::whatsapp_browser {

// Sleeps until `expires_at` on the pane's clock, then removes the stored lease and closes the
// WhatsApp view, but only if the stored lease has itself run out: a lease renewed since this
// task started survives it. Ends without effect on an unusable lock; never touches `generation`.
asio::awaitable<void> run_lease_expiry(std::shared_ptr<BrowserPane> pane, platform::Shell& shell,
                                       PaneClock::time_point expires_at);

void spawn_lease_expiry(runtime::Runtime& runtime, std::shared_ptr<BrowserPane> pane, platform::Shell& shell,
                        PaneClock::time_point expires_at);

}  // namespace quorin::whatsapp_browser
