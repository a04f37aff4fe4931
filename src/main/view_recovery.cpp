#include "main/view_recovery.hpp"

#include "commands/erp_url.hpp"
#include "url/url.hpp"

namespace quorin {

std::string reload_address(const std::optional<std::string>& last_url, std::string_view start_url) {
  if (!last_url) return std::string(start_url);
  const auto parsed = url::parse(*last_url);
  // A blob: address passes the ERP test, but its data died with the process.
  if (!parsed || parsed->protocol() != "https:" || !is_erp_url(*parsed)) return std::string(start_url);
  return *last_url;
}

std::optional<std::string> MainViewRecovery::on_terminated(platform::ProcessTermination reason,
                                                           const std::optional<std::string>& last_url,
                                                           runtime::RestartBudget::time_point now) {
  const std::string what = std::string("main view: the web process ") + platform::termination_text(reason);
  if (!budget_.record_crash(now)) {
    if (log_) log_(what + "; three times within a minute, so the page is not loaded again");
    return std::nullopt;
  }
  // The address itself is not logged: an ERP address may carry a query the user would not share.
  if (log_) log_(what + "; loading the page again");
  return reload_address(last_url, start_url_);
}

}  // namespace quorin
