/*
 * Joins GLib's user data directory with the identifier once, at construction, and returns that
 * stored path afterwards without creating the folder.
 */
#include "platform/linux/xdg_directories.hpp"

#include <glib.h>

namespace quorin::platform {

XdgDataDirectories::XdgDataDirectories(std::string identifier)
    : directory_(std::filesystem::path(g_get_user_data_dir()) / identifier) {}

std::filesystem::path XdgDataDirectories::local_data_directory() const { return directory_; }

}  // namespace quorin::platform
