#include "saved_logins/login_page_guard.hpp"

#include "commands/erp_url.hpp"
#include "url/url.hpp"

namespace quorin::saved_logins {

bool login_page_guard_passes(const platform::WebView* caller, LoginPages pages) {
  if (!caller || caller->label() != "main") return false;
  const auto current = caller->current_url();
  if (!current) return false;
  const auto parsed = url::parse(*current);
  if (!parsed || !is_erp_url(*parsed)) return false;
  // Exact and case-sensitive; the query and fragment are not part of the path.
  const auto& path = parsed->pathname();
  return path == "/login" || (pages == LoginPages::login_or_change_password && path == "/change-password");
}

}  // namespace quorin::saved_logins
