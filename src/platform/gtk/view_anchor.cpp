/*
 * Keeps small widgets in a corner of a web view that shares an overlay with them. Each widget
 * carries its view and corner as object data, and one handler per overlay reads that whenever the
 * overlay lays out its children, so the widget follows the view as it moves or resizes. Signals
 * from the view hide or remove the widget.
 */
#include "platform/gtk/view_anchor.hpp"

#include <algorithm>

namespace quorin::platform::gtk {

namespace {

constexpr char anchor_key[] = "quorin-anchor";
constexpr char placing_key[] = "quorin-anchor-placing";
constexpr int margin = 8;

struct Anchor {
  WebKitWebView* view;
  Corner corner;
};

// FALSE leaves the widget to the overlay's default placement, as for children without an anchor.
gboolean place_anchored(GtkOverlay* overlay, GtkWidget* widget, GdkRectangle* allocation, gpointer) {
  const auto* anchor = static_cast<const Anchor*>(g_object_get_data(G_OBJECT(widget), anchor_key));
  if (!anchor) return FALSE;
  graphene_rect_t bounds;
  if (!gtk_widget_compute_bounds(GTK_WIDGET(anchor->view), GTK_WIDGET(overlay), &bounds)) return FALSE;
  int min_width = 0, width = 0, min_height = 0, height = 0;
  gtk_widget_measure(widget, GTK_ORIENTATION_HORIZONTAL, -1, &min_width, &width, nullptr, nullptr);
  const int view_x = static_cast<int>(bounds.origin.x), view_y = static_cast<int>(bounds.origin.y);
  const int view_width = static_cast<int>(bounds.size.width),
            view_height = static_cast<int>(bounds.size.height);
  // Fits the widget into the view less both margins, but never below its minimum. In a view 300
  // wide, a natural width of 400 becomes 284; with a minimum of 320 it stays 320.
  width = std::max(min_width, std::min(width, view_width - 2 * margin));
  // Measured for the width just chosen, since a narrowed widget may need more height.
  gtk_widget_measure(widget, GTK_ORIENTATION_VERTICAL, width, &min_height, &height, nullptr, nullptr);
  allocation->width = width;
  allocation->height = height;
  if (anchor->corner == Corner::top_right) {
    allocation->x = view_x + view_width - width - margin;
    allocation->y = view_y + margin;
  } else {
    allocation->x = view_x;
    allocation->y = view_y + view_height - height;
  }
  return TRUE;
}

}  // namespace

void anchor_to_view(GtkOverlay* overlay, GtkWidget* widget, WebKitWebView* view, Corner corner) {
  // The flag on the overlay keeps the placing handler from being connected again for every further
  // widget.
  if (!g_object_get_data(G_OBJECT(overlay), placing_key)) {
    g_object_set_data(G_OBJECT(overlay), placing_key, GINT_TO_POINTER(1));
    g_signal_connect(overlay, "get-child-position", G_CALLBACK(place_anchored), nullptr);
  }
  g_object_set_data_full(G_OBJECT(widget), anchor_key, new Anchor{view, corner},
                         [](gpointer p) { delete static_cast<Anchor*>(p); });
  gtk_overlay_add_overlay(overlay, widget);
  // Hidden with the view, and gone when the view leaves the overlay.
  g_signal_connect_object(view, "notify::visible", G_CALLBACK(+[](GObject* v, GParamSpec*, gpointer w) {
                            // Only hiding is passed on; showing the view again does not bring the
                            // widget back.
                            if (!gtk_widget_get_visible(GTK_WIDGET(v)))
                              gtk_widget_set_visible(GTK_WIDGET(w), FALSE);
                          }),
                          widget, GConnectFlags{});
  g_signal_connect_object(view, "notify::parent", G_CALLBACK(+[](GObject* v, GParamSpec*, gpointer w) {
                            auto* parent = gtk_widget_get_parent(GTK_WIDGET(w));
                            // Acts only when the view has lost its parent and the widget is still
                            // in an overlay.
                            if (!gtk_widget_get_parent(GTK_WIDGET(v)) && parent && GTK_IS_OVERLAY(parent))
                              gtk_overlay_remove_overlay(GTK_OVERLAY(parent), GTK_WIDGET(w));
                          }),
                          widget, GConnectFlags{});
}

void raise_anchored(GtkWidget* widget) {
  // Later siblings are drawn on top, so a widget without a next one is already there. Inserting
  // before null moves it to the end.
  if (auto* parent = gtk_widget_get_parent(widget); parent && gtk_widget_get_next_sibling(widget))
    gtk_widget_insert_before(widget, parent, nullptr);
}

}  // namespace quorin::platform::gtk
