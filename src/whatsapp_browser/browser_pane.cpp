/*
 * Reads and tears down the WhatsApp pane's shared state. Teardown runs from spawn_release through
 * release to close_view, whose guard parameter makes callers hold view_lock first. Reading the
 * profile takes the lease lock alone, so it does not wait for view work.
 */
#include "whatsapp_browser/browser_pane.hpp"

#include "quorin/build_config.hpp"

#include <exception>
#include <utility>

namespace quorin::whatsapp_browser {

BrowserPane::BrowserPane(std::unique_ptr<BindTransport> client, std::shared_ptr<PaneClock> clock)
    : bind_client(std::move(client)), clock_(std::move(clock)) {}

std::optional<std::string> BrowserPane::current_profile() {
  auto access = lease.lock();
  if (!access) return std::nullopt;
  const auto& stored = **access;
  if (!stored || clock_->now() >= stored->expires_at) return std::nullopt;
  return stored->profile;
}

asio::awaitable<void> BrowserPane::release(platform::Shell& shell) {
  auto view = co_await view_lock.lock();
  if (!view) co_return;
  // Raised before the lease is dropped, and also when the lease lock is unusable; the view is
  // closed in that case too.
  generation.fetch_add(1);
  if (auto access = lease.lock()) (**access).reset();
  (void)close_view(shell, *view);
}

std::optional<std::string> BrowserPane::close_view(platform::Shell& shell, const ViewLockGuard&) {
  // Cleared before the lookup, so the flag reads false even when there is no view or closing
  // fails.
  loaded->store(false);
  const auto view = shell.find_web_view(whatsapp_view_label);
  if (!view) return std::nullopt;
  // The platform reports a failed request only by throwing; turn that into the shell's error so
  // a failed close leaves the locks usable and the caller decides.
  try {
    // A failed hide is swallowed so that close is still attempted; only close's error reaches the
    // caller.
    view->hide();
  } catch (const std::exception&) {
  }
  try {
    view->close();
  } catch (const std::exception& error) {
    return std::string(error.what());
  }
  return std::nullopt;
}

namespace {

// The coroutine frame owns a share of the pane across suspensions, but shell is a plain reference
// and must outlive the task.
asio::awaitable<void> release_task(std::shared_ptr<BrowserPane> pane, platform::Shell& shell) {
  co_await pane->release(shell);
}

}  // namespace

void spawn_release(runtime::Runtime& runtime, std::shared_ptr<BrowserPane> pane, platform::Shell& shell) {
  runtime.spawn(release_task(std::move(pane), shell));
}

}  // namespace quorin::whatsapp_browser
