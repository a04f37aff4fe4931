#pragma once
// Navigation policy: which loads the main view and the child views let through.
#include <webkit/webkit.h>

namespace quorin::platform::gtk {

struct ChildHooks;
struct MainWindow;

// UI thread: the window's navigation hook decides every top-level load, its download hook every
// response that would be saved.
void connect_main_navigation_policy(WebKitWebView* view, MainWindow* window);
// UI thread: the child's navigation filter decides its top-level loads.
void connect_child_navigation_policy(WebKitWebView* view, ChildHooks* hooks);

}  // namespace quorin::platform::gtk
