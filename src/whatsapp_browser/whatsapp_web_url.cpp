#include "whatsapp_browser/whatsapp_web_url.hpp"

#include "quorin/build_config.hpp"

#include <optional>

namespace quorin::whatsapp_browser {
namespace {

// The host of the build's WhatsApp Web origin, serialised as the parser serialises hosts.
const std::optional<std::string>& whatsapp_host() {
  static const std::optional<std::string> host = []() -> std::optional<std::string> {
    const auto origin = url::parse(build::whatsapp_origin);
    if (!origin || origin->hostname().empty()) return std::nullopt;
    return origin->hostname();
  }();
  return host;
}

}  // namespace

bool is_whatsapp_web_url(const url::Url& url) {
  const auto& host = whatsapp_host();
  // The parser drops a port equal to the scheme's default, so https://host:443/ has none.
  const auto port = url.port_number();
  return host && url.scheme() == "https" && url.hostname() == *host && (!port || *port == 443) &&
         url.username().empty() && url.password().empty();
}

bool is_whatsapp_web_url(std::string_view url_text) {
  const auto parsed = url::parse(url_text);
  return parsed && is_whatsapp_web_url(*parsed);
}

std::string whatsapp_start_url() { return std::string(build::whatsapp_origin) + "/"; }

}  // namespace quorin::whatsapp_browser
