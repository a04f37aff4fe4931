#pragma once
// Child views: web views of their own profile laid over a main view.
#include "platform/web_view.hpp"

namespace quorin::platform::gtk {

// What a child view's signal handlers point to; owned by the view's widget.
struct ChildHooks {
  ChildWebViewOptions options;
};

}  // namespace quorin::platform::gtk
