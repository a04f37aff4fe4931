/*
 * Adds the icon directory to the display's theme search path unless it is already listed, then
 * sets the default icon name for windows; without a display it does nothing.
 */
#include "platform/gtk/app_icon.hpp"

#include <gtk/gtk.h>

#include <string_view>

namespace quorin::platform::gtk {

void use_application_icon(const std::filesystem::path& theme_directory, const std::string& icon_name) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return;
  GtkIconTheme* theme = gtk_icon_theme_get_for_display(display);
  const std::string directory = theme_directory.string();
  bool known = false;
  char** paths = gtk_icon_theme_get_search_path(theme);
  // The comparison is textual, so the same directory spelled another way counts as new.
  for (char** p = paths; p && *p; ++p) known = known || directory == std::string_view(*p);
  g_strfreev(paths);
  if (!known) gtk_icon_theme_add_search_path(theme, directory.c_str());
  gtk_window_set_default_icon_name(icon_name.c_str());
}

}  // namespace quorin::platform::gtk
