// The Shell's question about windows: whether a view's window is the active one.
#include "platform/gtk/gtk_shell.hpp"

#include <gtk/gtk.h>

namespace quorin::platform::gtk {

bool GtkShell::window_is_active(std::string_view label) const {
  std::shared_ptr<GtkWebView> view;
  {
    std::lock_guard lock(mutex_);
    const auto found = views_.find(std::string(label));
    if (found != views_.end()) view = found->second;
  }
  if (!view || !view->view()) return false;
  auto* root = gtk_widget_get_root(GTK_WIDGET(view->view()));
  return root && GTK_IS_WINDOW(root) && gtk_window_is_active(GTK_WINDOW(root));
}

}  // namespace quorin::platform::gtk
