#include "main/window_policy.hpp"

#include "commands/erp_url.hpp"

namespace quorin {

void external_hand_off(const url::Url& target, platform::ExternalOpener& opener) {
  if (target.scheme() != "https" && target.scheme() != "mailto") return;
  if (!target.username().empty() || !target.password().empty()) return;
  opener.open(target.href());
}

bool MainWindowPolicy::allow_navigation(std::string_view target) const {
  const auto parsed = url::parse(target);
  if (!parsed || !is_erp_url(*parsed)) {
    if (parsed) external_hand_off(*parsed, opener_);
    return false;
  }
  if (is_whatsapp_path(parsed->pathname())) return true;
  if (release_pane_) release_pane_();
  return true;
}

NewWindowDecision MainWindowPolicy::new_window(std::string_view target) const {
  const auto parsed = url::parse(target);
  if (parsed && is_erp_url(*parsed)) return NewWindowDecision::open_unmanaged;
  if (parsed) external_hand_off(*parsed, opener_);
  return NewWindowDecision::deny;
}

bool MainWindowPolicy::allow_download(std::string_view source) const { return is_erp_url(source); }

}  // namespace quorin
