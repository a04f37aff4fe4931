#pragma once
// One HTTPS POST of a small body, for the few requests the program makes itself; it takes the
// same network stack, proxies and trust as the web views.
#include "platform/proxy_resolver.hpp"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace quorin::platform {

// How far one request got.
struct HttpsResponse {
  enum class Stage {
    no_response,  // failed before the final response head: connect, TLS, time-out, refusal
    body_failed,  // the head arrived (status is valid) but the body could not be read whole
    complete,     // status and body are valid
  };
  Stage stage = Stage::no_response;
  long status = 0;
  std::string body;
};

struct HttpsPostOptions {
  // An https URL; redirects are not followed, and no cookie or credential is sent.
  std::string url;
  // From the start of the request until the last body byte.
  std::chrono::milliseconds timeout{0};
  // A longer body is not buffered: body_failed.
  std::size_t body_limit = 0;
  // Tests only: trust this CA bundle instead of the system's. Production leaves it empty.
  std::filesystem::path ca_file;
  // Asked for the URL's way out on each request; null: always direct.
  std::shared_ptr<ProxyResolver> proxies;
};

class HttpsPoster {
 public:
  virtual ~HttpsPoster() = default;
  // Blocks until the exchange ends; concurrent calls are allowed. A status outside 2xx ends the
  // exchange at its head: such an answer is decided by its status alone (body_failed).
  virtual HttpsResponse post(std::string_view content_type, const std::string& body) = 0;
};

// Fails with a description when the URL or the CA file is unusable.
std::variant<std::unique_ptr<HttpsPoster>, std::string> create_https_poster(HttpsPostOptions options);

}  // namespace quorin::platform
