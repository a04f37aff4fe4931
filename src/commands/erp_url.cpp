/*
 * Judges addresses by their parsed parts, so text that does not parse is never an ERP address.
 */
#include "commands/erp_url.hpp"

#include "quorin/build_config.hpp"

namespace quorin {

bool is_erp_url(const url::Url& url) {
  return url.origin() == build::erp_origin && url.username().empty() && url.password().empty();
}

bool is_erp_url(std::string_view url_text) {
  const auto parsed = url::parse(url_text);
  return parsed && is_erp_url(*parsed);
}

bool is_whatsapp_path(std::string_view pathname) {
  while (!pathname.empty() && pathname.back() == '/') pathname.remove_suffix(1);
  // "/whatsapp//" matches here; "/" has been trimmed to nothing and does not.
  return pathname == "/whatsapp";
}

}  // namespace quorin
