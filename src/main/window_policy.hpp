#pragma once
// The main window's policy towards the outside world: where its top-level document may go, which
// new windows it may open and which downloads it may start. Platform-free; the shell calls these
// from its hooks on the UI thread and acts on the answers.
#include "platform/web_view.hpp"
#include "url/url.hpp"

#include <functional>
#include <string_view>

namespace quorin {

// Opens an https or mailto URL, without user name or password, with the desktop's default
// handler. Everything else is dropped without a word.
void external_hand_off(const url::Url& target, platform::ExternalOpener& opener);

enum class NewWindowDecision {
  open_unmanaged,  // a plain window of its own, with no bridge and no calls to native
  deny,
};

class MainWindowPolicy {
 public:
  // `release_pane` runs on the UI thread whenever an ERP page other than "/whatsapp" starts to
  // load; it must hand the actual work off and return at once.
  MainWindowPolicy(platform::ExternalOpener& opener, std::function<void()> release_pane)
      : opener_(opener), release_pane_(std::move(release_pane)) {}

  // A new document in the top-level frame. True lets it load.
  bool allow_navigation(std::string_view target) const;
  NewWindowDecision new_window(std::string_view target) const;
  // A download request; a finished download needs no decision.
  bool allow_download(std::string_view source) const;

 private:
  platform::ExternalOpener& opener_;
  std::function<void()> release_pane_;
};

}  // namespace quorin
