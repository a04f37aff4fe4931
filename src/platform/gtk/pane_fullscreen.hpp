#pragma once
// Element fullscreen in a child view: while an element of its page is fullscreen the view covers
// its window's whole overlay with no holes; the window keeps its size, so the page below is not
// laid out again, and on leaving the view's rectangle and holes are what they were.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace quorin::platform::gtk {

void connect_child_fullscreen(WebKitWebView* view);
// Whether the child view's page has an element fullscreen.
bool child_fullscreen(GtkWidget* view);

}  // namespace quorin::platform::gtk
