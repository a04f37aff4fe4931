#pragma once
// Files handed to a child view's page by the user: an image pasted from the clipboard and files
// dropped from the desktop. The engine gives the page neither as a file (a pasted image has no
// types at all, a dropped file only its URI), so the shell reads the bytes and dispatches the
// paste or the drag events itself, with a transfer that holds the files.
#include <webkit/webkit.h>

namespace quorin::platform::gtk {

void connect_child_transfers(WebKitWebView* view);

}  // namespace quorin::platform::gtk
