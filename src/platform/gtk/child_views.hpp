#pragma once
// Child views: web views of their own profile laid over a main view.
#include "platform/gtk/gtk_web_view.hpp"
#include "platform/web_view.hpp"

#include <memory>

namespace quorin::platform::gtk {

// What a child view's signal handlers point to; owned by the view's widget.
struct ChildHooks {
  ChildWebViewOptions options;
  std::weak_ptr<GtkWebView> view;
  bool committed = false;  // the load under way has replaced the document
};

}  // namespace quorin::platform::gtk
