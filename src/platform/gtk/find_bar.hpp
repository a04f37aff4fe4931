#pragma once
// The find bar of a view (Ctrl+F): type to find, Enter and Shift+Enter for the next and previous
// match, Escape closes it; the number of matches is shown.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace quorin::platform::gtk {

// UI thread: opens the view's bar (made on first use) and puts the focus in its entry.
void open_find_bar(WebKitWebView* view, GtkOverlay* overlay);

}  // namespace quorin::platform::gtk
