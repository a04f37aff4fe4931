/*
 * Decides, for a web process death, whether the view is reloaded now or stays hidden, and carries
 * that out. The relay handler records the crash first, then clears the loaded flag, tells the main
 * page and hides the view; a refused reload stays noted until it is taken, reset or overwritten by
 * the next crash.
 */
#include "whatsapp_browser/view_crashes.hpp"

#include "whatsapp_browser/browser_pane.hpp"
#include "whatsapp_browser/load_relay.hpp"

#include <iostream>
#include <string>
#include <utility>

namespace quorin::whatsapp_browser {

bool ViewCrashes::record(PaneClock::time_point now) {
  // Raised even when no reload follows, and untouched by reset(), so a caller comparing two
  // readings still notices the crash.
  count_.fetch_add(1);
  std::lock_guard lock(mutex_);
  stalled_ = !budget_.record_crash(now);
  return !stalled_;
}

bool ViewCrashes::take_stalled() {
  std::lock_guard lock(mutex_);
  // Read and cleared under one lock, so two callers cannot both see true.
  return std::exchange(stalled_, false);
}

void ViewCrashes::reset() {
  std::lock_guard lock(mutex_);
  budget_.clear();
  stalled_ = false;
}

TerminationHandler make_crash_relay(platform::Shell& shell, std::weak_ptr<platform::WebView> main_view,
                                    std::shared_ptr<std::atomic<bool>> loaded,
                                    std::shared_ptr<ViewCrashes> crashes, const PaneClock& clock) {
  // The shell and clock are held by reference and must outlive the handler.
  return [&shell, main_view = std::move(main_view), loaded = std::move(loaded), crashes = std::move(crashes),
          &clock](platform::ProcessTermination reason) {
    const bool again = crashes->record(clock.now());
    loaded->store(false);
    std::cerr << "quorin: WhatsApp view: the web process " << platform::termination_text(reason)
              << (again ? "; loading the page again"
                        : "; three times within a minute, so it stays hidden until shown again")
              << std::endl;
    // Background work: failures are ignored, nothing is retried.
    try {
      if (const auto view = main_view.lock())
        view->evaluate(load_event_script(false), [](std::optional<std::string>) {});
      const auto view = shell.find_web_view(whatsapp_view_label);
      if (!view) return;
      view->hide();
      if (again) view->reload();
    } catch (...) {
    }
  };
}

}  // namespace quorin::whatsapp_browser
