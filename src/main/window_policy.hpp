#pragma once
// The main window's policy towards the outside world: where its top-level document may go, which
// new windows it may open and which downloads it may start. Platform-free; the shell calls these
// from its hooks on the UI thread and acts on the answers.
#include "platform/web_view.hpp"
#include "url/url.hpp"

#include <chrono>
#include <functional>
#include <optional>
#include <string_view>

namespace quorin {

// Opens an https or mailto URL, without user name or password, with the desktop's default
// handler. Everything else is dropped without a word.
void external_hand_off(const url::Url& target, platform::ExternalOpener& opener);

enum class NewWindowDecision {
  open_window,  // a window of its own, related to its opener; it may call nothing native
  deny,
};

class MainWindowPolicy {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // `release_pane` runs on the UI thread whenever the top-level document is replaced by one other
  // than the ERP page "/whatsapp"; it must hand the actual work off and return at once.
  MainWindowPolicy(platform::ExternalOpener& opener, std::function<void()> release_pane,
                   Clock clock = std::chrono::steady_clock::now)
      : opener_(opener), release_pane_(std::move(release_pane)), clock_(std::move(clock)) {}

  // A new document asked for in the top-level frame. True lets it load; a refused one may be
  // handed off (see hand_off).
  bool allow_navigation(std::string_view target, bool user_gesture = false);
  // A new document has replaced the top-level one: leaving "/whatsapp" releases the pane.
  void document_committed(std::string_view url);
  NewWindowDecision new_window(std::string_view target, bool user_gesture = false);
  // A download request; a finished download needs no decision.
  bool allow_download(std::string_view source) const;

  // Without a user's gesture a page (or any of its frames, whose requests the shell cannot tell
  // apart) gets at most one hand-off per this interval, so a script loop cannot flood the desktop.
  static constexpr std::chrono::milliseconds scripted_hand_off_interval{500};
  // ...and at most this many per committed document; then none until a user's gesture.
  static constexpr unsigned scripted_hand_offs_per_document = 3;

 private:
  void hand_off(const url::Url& target, bool user_gesture);

  platform::ExternalOpener& opener_;
  std::function<void()> release_pane_;
  Clock clock_;
  std::optional<std::chrono::steady_clock::time_point> last_scripted_hand_off_;
  unsigned scripted_hand_offs_ = 0;
};

}  // namespace quorin
