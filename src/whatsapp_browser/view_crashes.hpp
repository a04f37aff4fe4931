#pragma once
// The WhatsApp view's web process dying (a crash, a kill, the kernel reclaiming memory). The view
// is reloaded over its profile on disk, so the sign-in survives, and the ERP page hears of the
// outage through the usual `quorin-whatsapp-load` events. A page that keeps taking its process
// down is left hidden after three crashes within a minute, until the ERP page shows it again.
#include "platform/web_view.hpp"
#include "runtime/restart_budget.hpp"
#include "whatsapp_browser/pane_clock.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace quorin::whatsapp_browser {

// Shared by the view's termination handler (UI thread) and the pane commands.
class ViewCrashes {
 public:
  // UI thread: records a crash. True when the view is to be reloaded at once; false leaves it
  // unloaded until take_stalled() is asked.
  bool record(PaneClock::time_point now);
  // Under view_lock: true, once, when the last crash left the view unloaded.
  bool take_stalled();
  // A new view starts with a clean record.
  void reset();
  // Crashes so far: an assist call whose evaluation died with the page compares it.
  std::uint64_t count() const { return count_.load(); }

 private:
  std::mutex mutex_;
  runtime::RestartBudget budget_;
  bool stalled_ = false;
  std::atomic<std::uint64_t> count_{0};
};

using TerminationHandler = std::function<void(platform::ProcessTermination)>;

// The WhatsApp view's termination handler (UI thread): clears `loaded`, raises
// `quorin-whatsapp-load` with false in the main page, hides the view and reloads it while the
// crash budget lasts. The view is looked up by its label; the main view is held weakly.
TerminationHandler make_crash_relay(platform::Shell& shell, std::weak_ptr<platform::WebView> main_view,
                                    std::shared_ptr<std::atomic<bool>> loaded,
                                    std::shared_ptr<ViewCrashes> crashes, const PaneClock& clock);

}  // namespace quorin::whatsapp_browser
