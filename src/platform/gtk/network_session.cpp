// Browser profiles: a WebKit network session with its data and cookies kept on disk.
#include "platform/gtk/network_session.hpp"

namespace quorin::platform::gtk {

Ref<WebKitNetworkSession> persistent_session(const std::filesystem::path& directory) {
  const auto data = directory;
  const auto cache = directory / "cache";
  g_mkdir_with_parents(data.c_str(), 0700);
  Ref<WebKitNetworkSession> session(webkit_network_session_new(data.c_str(), cache.c_str()));
  // WebKit keeps cookies in memory unless told where to store them.
  const auto cookies = directory / "cookies.sqlite";
  webkit_cookie_manager_set_persistent_storage(webkit_network_session_get_cookie_manager(session.get()),
                                               cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  return session;
}

}  // namespace quorin::platform::gtk
