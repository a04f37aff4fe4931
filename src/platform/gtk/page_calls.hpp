#pragma once
// Calls from pages. A web-process extension (web_process/page_calls_extension.cpp) gives the top
// frame of pages on the allowed origin `window.__QUORIN_IPC__.invoke`, which sends each call to the
// page's own view; the view that receives it is the caller.
#include "platform/gtk/gtk_web_view.hpp"

#include <webkit/webkit.h>

#include <memory>
#include <optional>
#include <string>

namespace quorin::platform::gtk {

struct MainWindow;

// UI thread, before the first view exists: loads the extension into every web process, with the
// origin whose top-level documents get the call function. An error text when the module is not
// found next to the executable.
std::optional<std::string> load_page_call_extension(const std::string& origin);

// UI thread: hands every call from `view`'s pages to the window's call handler, as calls of
// `caller` (null: a view that may call nothing, such as a pop-up), and answers the page.
void receive_page_calls(WebKitWebView* view, MainWindow* window, std::shared_ptr<GtkWebView> caller);

}  // namespace quorin::platform::gtk
