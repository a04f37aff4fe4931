#pragma once
// The address of the link under the pointer, in a bubble at the bottom-left of its view.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace quorin::platform::gtk {

// UI thread: once per view.
void add_link_status(WebKitWebView* view, GtkOverlay* overlay);

}  // namespace quorin::platform::gtk
