#include "platform/linux/default_handler.hpp"

#include <gio/gio.h>

namespace quorin::platform {

void DefaultHandlerOpener::open(const std::string& url) {
  // Fire and forget: a missing or failing handler is not reported to anyone.
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) g_clear_error(&error);
}

}  // namespace quorin::platform
