#pragma once
#include <filesystem>
#include <string>

namespace quorin::platform::gtk {

// UI thread, once the display is open: every window shows the icon ICON_NAME, looked up in the
// icon theme root THEME_DIRECTORY as well as in the system's themes (an install outside the
// desktop's data folders, or an unpacked one, still has its icon).
void use_application_icon(const std::filesystem::path& theme_directory, const std::string& icon_name);

}  // namespace quorin::platform::gtk
