// The pane with its production HTTP client; apart from the rest of the pane logic, which builds
// and is tested without the HTTPS client.
#include "whatsapp_browser/browser_pane.hpp"

#include "quorin/build_config.hpp"

#include <utility>

namespace quorin::whatsapp_browser {

std::variant<std::shared_ptr<BrowserPane>, std::string> BrowserPane::create(
    std::shared_ptr<platform::ProxyResolver> proxies) {
  auto client =
      BindClient::create({.origin = std::string(build::erp_origin), .ca_file = {}, .proxies = std::move(proxies)});
  if (auto* error = std::get_if<std::string>(&client)) return std::move(*error);
  return std::make_shared<BrowserPane>(std::move(std::get<std::unique_ptr<BindClient>>(client)),
                                       std::make_shared<SteadyPaneClock>());
}

}  // namespace quorin::whatsapp_browser
