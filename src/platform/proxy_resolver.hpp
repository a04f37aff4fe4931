#pragma once
// Which proxy the desktop would use for a URL, so that native requests take the same way out as
// the web views do.
#include <string>
#include <vector>

namespace quorin::platform {

class ProxyResolver {
 public:
  virtual ~ProxyResolver() = default;
  // Proxy URIs to try in order ("direct://" for none, else "http://host:port", "socks5://…");
  // empty when the lookup fails. May block (it can run a PAC script): call off the UI thread.
  virtual std::vector<std::string> proxies_for(const std::string& url) = 0;
};

}  // namespace quorin::platform
