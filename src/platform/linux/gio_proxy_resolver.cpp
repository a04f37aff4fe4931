/*
 * Asks GIO's default resolver for a URL's proxies and copies them in order into a vector; a failed
 * lookup yields an empty one.
 */
#include "platform/linux/gio_proxy_resolver.hpp"

#include <gio/gio.h>

namespace quorin::platform {

std::vector<std::string> GioProxyResolver::proxies_for(const std::string& url) {
  std::vector<std::string> proxies;
  GError* error = nullptr;
  gchar** found = g_proxy_resolver_lookup(g_proxy_resolver_get_default(), url.c_str(), nullptr, &error);
  if (!found) {
    g_clear_error(&error);
    return proxies;
  }
  for (gchar** p = found; *p; ++p) proxies.emplace_back(*p);
  g_strfreev(found);
  return proxies;
}

}  // namespace quorin::platform
