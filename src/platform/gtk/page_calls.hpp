#pragma once
// Calls from pages: the call function given to the main view's documents, and where calls arrive.
#include <webkit/webkit.h>

#include <string>

namespace quorin::platform::gtk {

struct MainWindow;

// A fresh secret for one window's call function.
std::string random_token();

// The script that defines `window.__QUORIN_IPC__` in top-level documents on `origin`.
std::string call_function_script(const std::string& token, const std::string& origin);

// UI thread: hands every call the window's pages post to `content` to the window's call handler
// and sends its answer back to the page.
void receive_page_calls(WebKitUserContentManager* content, MainWindow* window);

}  // namespace quorin::platform::gtk
