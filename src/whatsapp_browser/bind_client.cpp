#include "whatsapp_browser/bind_client.hpp"

#include <utility>

namespace quorin::whatsapp_browser {

BindClient::BindClient(std::unique_ptr<platform::HttpsPoster> poster) : poster_(std::move(poster)) {}
BindClient::~BindClient() = default;

std::variant<std::unique_ptr<BindClient>, std::string> BindClient::create(Options options) {
  auto poster = platform::create_https_poster({.url = options.origin + std::string(bind_endpoint_path),
                                               .timeout = bind_timeout,
                                               .body_limit = bind_body_limit,
                                               .ca_file = std::move(options.ca_file),
                                               .proxies = std::move(options.proxies)});
  if (auto* error = std::get_if<std::string>(&poster)) return std::move(*error);
  return std::unique_ptr<BindClient>(
      new BindClient(std::move(std::get<std::unique_ptr<platform::HttpsPoster>>(poster))));
}

BindResponse BindClient::post(const std::string& json_body) {
  return poster_->post("application/json", json_body);
}

}  // namespace quorin::whatsapp_browser
