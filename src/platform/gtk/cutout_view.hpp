#pragma once
// A WebKitWebView that can leave rectangular holes: nothing of it is drawn there and it does not
// claim pointer events there, so the widget below (the ERP page) shows through and gets the
// clicks. GTK 4.8 has no mask node, so the visible region is drawn as a set of clipped copies.
#include <webkit/webkit.h>

#include <vector>

G_BEGIN_DECLS

#define QUORIN_TYPE_CUTOUT_VIEW (quorin_cutout_view_get_type())
G_DECLARE_FINAL_TYPE(QuorinCutoutView, quorin_cutout_view, QUORIN, CUTOUT_VIEW, WebKitWebView)

G_END_DECLS

namespace quorin::platform::gtk {

struct Rect {
  double x = 0, y = 0, width = 0, height = 0;
};

// The rectangle {0, 0, width, height} minus `holes`, as disjoint rectangles (rows of merged cells).
std::vector<Rect> visible_region(double width, double height, const std::vector<Rect>& holes);

// Holes in the widget's logical coordinates; an empty list draws the whole view.
void cutout_view_set_holes(QuorinCutoutView* view, std::vector<Rect> holes);
// While suspended the whole view is drawn and takes every event; the holes are kept for later.
void cutout_view_suspend_holes(QuorinCutoutView* view, bool suspended);

}  // namespace quorin::platform::gtk
