#pragma once
// Downloads: which responses are downloads, and the session hook every download passes.
#include <webkit/webkit.h>

namespace quorin::platform::gtk {

struct MainWindow;

// Whether the response asks to be saved rather than shown (Content-Disposition: attachment).
bool is_attachment(WebKitURIResponse* response);

// UI thread: every download of the main window's session goes to its download hook first.
void connect_main_downloads(WebKitNetworkSession* session, MainWindow* window);

}  // namespace quorin::platform::gtk
