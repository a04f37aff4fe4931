#pragma once
#include "platform/proxy_resolver.hpp"

namespace quorin::platform {

// The desktop's proxy settings as GIO sees them (GNOME settings, libproxy, the environment),
// which is also what the web views' network sessions use by default.
class GioProxyResolver final : public ProxyResolver {
 public:
  std::vector<std::string> proxies_for(const std::string& url) override;
};

}  // namespace quorin::platform
