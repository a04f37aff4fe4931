#pragma once
// Browser profiles: a WebKit network session with its data and cookies kept on disk.
#include "platform/gtk/gobject_ref.hpp"

#include <webkit/webkit.h>

#include <filesystem>

namespace quorin::platform::gtk {

// UI thread: a session storing its data, cache and cookies under `directory` (created if missing).
Ref<WebKitNetworkSession> persistent_session(const std::filesystem::path& directory);

}  // namespace quorin::platform::gtk
