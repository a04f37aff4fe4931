#pragma once
// New windows a page asks for (window.open, target=_blank): the "create" hooks of both kinds of view.
#include <webkit/webkit.h>

namespace quorin::platform::gtk {

struct ChildHooks;
struct MainWindow;

// UI thread: the window's new-window hook decides; an allowed one opens as a plain window.
void connect_main_popups(WebKitWebView* view, MainWindow* window);
// UI thread: the child's handler is asked, but no window is ever opened.
void connect_child_popups(WebKitWebView* view, ChildHooks* hooks);

}  // namespace quorin::platform::gtk
