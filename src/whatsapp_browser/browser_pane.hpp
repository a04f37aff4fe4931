#pragma once
// The WhatsApp pane's shared state: page-loaded flag, bind client, authorization lease, release
// generation and view lock. Created once at start-up and shared by every pane command and task.
//
// Lock order: view_lock before the lease lock, everywhere. Either lock becomes unusable for the
// rest of the run once a holder fails abnormally; nothing repairs it.
#include "platform/web_view.hpp"
#include "runtime/poison_mutex.hpp"
#include "runtime/runtime.hpp"
#include "whatsapp_browser/bind_client.hpp"
#include "whatsapp_browser/pane_clock.hpp"
#include "whatsapp_browser/view_crashes.hpp"

#include <asio/awaitable.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quorin::whatsapp_browser {

inline constexpr std::string_view whatsapp_view_label = "quorin-whatsapp-web";

struct Lease {
  std::string profile;  // always 32 characters of 0-9a-f: it names a directory
  PaneClock::time_point expires_at;
};

// An optional lease behind a PoisonMutex. lock() is empty once the lock is unusable.
class LeaseSlot {
 public:
  class Access {
   public:
    std::optional<Lease>& operator*() { return *lease_; }
    std::optional<Lease>* operator->() { return lease_; }

   private:
    friend class LeaseSlot;
    Access(runtime::PoisonMutex::Guard guard, std::optional<Lease>& lease)
        : guard_(std::move(guard)), lease_(&lease) {}
    runtime::PoisonMutex::Guard guard_;
    std::optional<Lease>* lease_;
  };

  std::optional<Access> lock() {
    auto guard = mutex_.lock();
    if (!guard) return std::nullopt;
    return Access(std::move(*guard), lease_);
  }
  bool unusable() const { return mutex_.poisoned(); }

 private:
  runtime::PoisonMutex mutex_;
  std::optional<Lease> lease_;
};

// Proof that view_lock is held, for operations that must only run under it.
using ViewLockGuard = runtime::AsyncPoisonMutex::Guard;

class BrowserPane {
 public:
  // The production pane: a bind client for the build's ERP origin trusting the system CAs, on
  // the steady clock. Fails when the HTTP client cannot be built.
  static std::variant<std::shared_ptr<BrowserPane>, std::string> create();
  // For tests: any transport and clock.
  BrowserPane(std::unique_ptr<BindTransport> client, std::shared_ptr<PaneClock> clock);

  BrowserPane(const BrowserPane&) = delete;
  BrowserPane& operator=(const BrowserPane&) = delete;

  // Page-loaded flag, shared with the WhatsApp view's page-load handler.
  const std::shared_ptr<std::atomic<bool>> loaded = std::make_shared<std::atomic<bool>>(false);
  // The WhatsApp view's web process crashes, shared with its termination handler.
  const std::shared_ptr<ViewCrashes> crashes = std::make_shared<ViewCrashes>();
  // Used only by whatsapp_bind.
  const std::unique_ptr<BindTransport> bind_client;
  LeaseSlot lease;
  // Raised by every release, under view_lock.
  std::atomic<std::uint64_t> generation{0};
  // Held across co_awaits by the view command, so it never blocks a pool thread.
  runtime::AsyncPoisonMutex view_lock;

  // The profile of a stored lease that has not yet expired (now strictly before expires_at).
  // Nothing when the lease lock is unusable. Never removes a lapsed lease.
  std::optional<std::string> current_profile();

  // Drops the lease and closes the WhatsApp view, raising `generation` so binds in flight
  // cannot commit. Does nothing when view_lock is unusable.
  asio::awaitable<void> release(platform::Shell& shell);

  // Clears `loaded`, then hides and closes the WhatsApp view if one exists. Returns the shell's
  // error text on failure.
  std::optional<std::string> close_view(platform::Shell& shell, const ViewLockGuard& held);

  PaneClock& clock() { return *clock_; }

 private:
  std::shared_ptr<PaneClock> clock_;
};

// The navigation hook's release: runs `release` as its own task and returns at once; errors are
// ignored.
void spawn_release(runtime::Runtime& runtime, std::shared_ptr<BrowserPane> pane, platform::Shell& shell);

}  // namespace quorin::whatsapp_browser
