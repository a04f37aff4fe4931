/*
 * Draws a web view with rectangles left out of it and declines pointer hits inside them. The hole
 * list and the suspended flag live in the widget instance: the two setters change them and queue a
 * redraw, and the snapshot and contains overrides read them. Drawing turns the holes into disjoint
 * visible rectangles, then replays the parent's snapshot once per rectangle under a clip.
 */
#include "platform/gtk/cutout_view.hpp"

#include <algorithm>
#include <optional>

struct _QuorinCutoutView {
  WebKitWebView parent_instance;
  // A pointer because GObject hands out zeroed memory and runs no C++ constructors; init allocates
  // the vector and finalize deletes it.
  std::vector<quorin::platform::gtk::Rect>* holes;
  bool suspended;
};

G_DEFINE_FINAL_TYPE(QuorinCutoutView, quorin_cutout_view, WEBKIT_TYPE_WEB_VIEW)

namespace quorin::platform::gtk {

namespace {

bool inside(const Rect& r, double x, double y) {
  return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

}  // namespace

std::vector<Rect> visible_region(double width, double height, const std::vector<Rect>& holes) {
  // Hole edges cut the view into a grid. A 100x50 view with hole {20, 10, 30, 20} gives xs 0, 20,
  // 50, 100 and ys 0, 10, 30, 50, and the result {0, 0, 100, 10}, {0, 10, 20, 20}, {50, 10, 50,
  // 20}, {0, 30, 100, 20}.
  std::vector<double> xs{0, width};
  std::vector<double> ys{0, height};
  for (const auto& h : holes) {
    // Edges beyond the view land on its border. std::clamp needs low <= high, so width and height
    // must not be negative.
    xs.push_back(std::clamp(h.x, 0.0, width));
    xs.push_back(std::clamp(h.x + h.width, 0.0, width));
    ys.push_back(std::clamp(h.y, 0.0, height));
    ys.push_back(std::clamp(h.y + h.height, 0.0, height));
  }
  std::sort(xs.begin(), xs.end());
  // unique drops only adjacent equals, hence the sort first; a leftover duplicate would make a
  // cell of zero width.
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());

  std::vector<Rect> out;
  for (std::size_t j = 0; j + 1 < ys.size(); ++j) {
    const double cy = (ys[j] + ys[j + 1]) / 2;
    std::optional<Rect> run;
    for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
      const double cx = (xs[i] + xs[i + 1]) / 2;
      // No hole edge crosses a cell, so its centre decides for all of it, even where holes
      // overlap.
      const bool hidden = std::any_of(holes.begin(), holes.end(), [&](const Rect& h) { return inside(h, cx, cy); });
      if (hidden) {
        if (run) out.push_back(*run);
        run.reset();
      } else if (run) {
        run->width = xs[i + 1] - run->x;
      } else {
        run = Rect{xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]};
      }
    }
    if (run) out.push_back(*run);
  }
  return out;
}

void cutout_view_set_holes(QuorinCutoutView* view, std::vector<Rect> holes) {
  *view->holes = std::move(holes);
  gtk_widget_queue_draw(GTK_WIDGET(view));
}

void cutout_view_suspend_holes(QuorinCutoutView* view, bool suspended) {
  view->suspended = suspended;
  gtk_widget_queue_draw(GTK_WIDGET(view));
}

}  // namespace quorin::platform::gtk

namespace {

using quorin::platform::gtk::Rect;

void cutout_snapshot(GtkWidget* widget, GtkSnapshot* snapshot) {
  auto* self = QUORIN_CUTOUT_VIEW(widget);
  auto* parent = GTK_WIDGET_CLASS(quorin_cutout_view_parent_class);
  if (self->holes->empty() || self->suspended) {
    parent->snapshot(widget, snapshot);
    return;
  }
  const auto parts = quorin::platform::gtk::visible_region(gtk_widget_get_width(widget),
                                                           gtk_widget_get_height(widget), *self->holes);
  for (const auto& r : parts) {
    graphene_rect_t clip;
    graphene_rect_init(&clip, static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.width),
                       static_cast<float>(r.height));
    gtk_snapshot_push_clip(snapshot, &clip);
    parent->snapshot(widget, snapshot);
    gtk_snapshot_pop(snapshot);
  }
}

gboolean cutout_contains(GtkWidget* widget, double x, double y) {
  auto* self = QUORIN_CUTOUT_VIEW(widget);
  for (const auto& h : *self->holes) {
    if (self->suspended) break;
    if (x >= h.x && x < h.x + h.width && y >= h.y && y < h.y + h.height) return FALSE;
  }
  return GTK_WIDGET_CLASS(quorin_cutout_view_parent_class)->contains(widget, x, y);
}

void cutout_finalize(GObject* object) {
  delete QUORIN_CUTOUT_VIEW(object)->holes;
  // Chained last: the parent's finalize ends with the instance memory being freed.
  G_OBJECT_CLASS(quorin_cutout_view_parent_class)->finalize(object);
}

}  // namespace

static void quorin_cutout_view_class_init(QuorinCutoutViewClass* klass) {
  GTK_WIDGET_CLASS(klass)->snapshot = cutout_snapshot;
  GTK_WIDGET_CLASS(klass)->contains = cutout_contains;
  G_OBJECT_CLASS(klass)->finalize = cutout_finalize;
}

static void quorin_cutout_view_init(QuorinCutoutView* self) { self->holes = new std::vector<Rect>(); }
