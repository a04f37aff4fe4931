#include "main/window_policy.hpp"

#include "commands/erp_url.hpp"

namespace quorin {

namespace {

bool may_hand_off(const url::Url& target) {
  return (target.scheme() == "https" || target.scheme() == "mailto") && target.username().empty() &&
         target.password().empty();
}

}  // namespace

void external_hand_off(const url::Url& target, platform::ExternalOpener& opener) {
  if (may_hand_off(target)) opener.open(target.href());
}

void MainWindowPolicy::hand_off(const url::Url& target, bool user_gesture) {
  // A gesture lifts the cap, whatever it then asks for.
  if (user_gesture) scripted_hand_offs_ = 0;
  if (!may_hand_off(target)) return;
  if (!user_gesture) {
    if (scripted_hand_offs_ >= scripted_hand_offs_per_document) return;
    const auto now = clock_();
    if (last_scripted_hand_off_ && now - *last_scripted_hand_off_ < scripted_hand_off_interval) return;
    last_scripted_hand_off_ = now;
    ++scripted_hand_offs_;
  }
  external_hand_off(target, opener_);
}

bool MainWindowPolicy::allow_navigation(std::string_view target, bool user_gesture) {
  const auto parsed = url::parse(target);
  if (parsed && is_erp_url(*parsed)) return true;
  if (parsed) hand_off(*parsed, user_gesture);
  return false;
}

void MainWindowPolicy::document_committed(std::string_view url) {
  scripted_hand_offs_ = 0;
  // Any document but the WhatsApp page ends the pane, a non-ERP one (about:blank) included.
  const auto parsed = url::parse(url);
  if (parsed && is_erp_url(*parsed) && is_whatsapp_path(parsed->pathname())) return;
  if (release_pane_) release_pane_();
}

NewWindowDecision MainWindowPolicy::new_window(std::string_view target, bool user_gesture) {
  const auto parsed = url::parse(target);
  if (parsed && is_erp_url(*parsed)) return NewWindowDecision::open_window;
  if (parsed) hand_off(*parsed, user_gesture);
  return NewWindowDecision::deny;
}

bool MainWindowPolicy::allow_download(std::string_view source) const { return is_erp_url(source); }

}  // namespace quorin
