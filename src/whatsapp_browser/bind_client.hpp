#pragma once
// The HTTP side of the bind exchange: one POST of a JSON body to the ERP server's bind endpoint.
#include "platform/https_post.hpp"
#include "platform/proxy_resolver.hpp"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace quorin::whatsapp_browser {

inline constexpr std::string_view bind_endpoint_path = "/api/whatsapp/native/bind";
// From connecting until the last body byte.
inline constexpr std::chrono::milliseconds bind_timeout{8000};
// A bind answer is a few dozen bytes; anything far larger is not one, and is not buffered.
inline constexpr std::size_t bind_body_limit = 64 * 1024;

// How far one request got.
using BindResponse = platform::HttpsResponse;

// What the pane needs from its HTTP client. post() blocks until the exchange ends, so callers
// run it on the blocking pool; concurrent calls are allowed.
class BindTransport {
 public:
  virtual ~BindTransport() = default;
  virtual BindResponse post(const std::string& json_body) = 0;
};

// The platform's HTTPS client: TLS with peer and host verification, total time-out bind_timeout,
// redirects not followed, no cookies, https only. The way out is what `proxies` gives for the
// server on each request, as the web views ask theirs; no proxy variable is read here.
class BindClient final : public BindTransport {
 public:
  struct Options {
    // Serialised origin the endpoint path is appended to.
    std::string origin;
    // Tests only: trust this CA bundle instead of the system's. Production leaves it empty.
    std::filesystem::path ca_file;
    // Null: always direct.
    std::shared_ptr<platform::ProxyResolver> proxies;
  };

  // Fails with a description when the origin is not https or the CA file is unusable.
  static std::variant<std::unique_ptr<BindClient>, std::string> create(Options options);

  ~BindClient() override;
  BindResponse post(const std::string& json_body) override;

 private:
  explicit BindClient(std::unique_ptr<platform::HttpsPoster> poster);
  std::unique_ptr<platform::HttpsPoster> poster_;
};

}  // namespace quorin::whatsapp_browser
