#pragma once
// Widgets laid in the overlay at a corner of one of its views (a find bar, a link bubble). They
// follow the view, hide with it and go when it leaves the overlay.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace quorin::platform::gtk {

enum class Corner { top_right, bottom_left };

// UI thread: adds `widget` to `overlay` at `corner` of `view`.
void anchor_to_view(GtkOverlay* overlay, GtkWidget* widget, WebKitWebView* view, Corner corner);

// UI thread: puts an anchored widget above every other layer (the panes over the main view).
void raise_anchored(GtkWidget* widget);

}  // namespace quorin::platform::gtk
