#pragma once
// The files the program ships beside its executable: the local page and the application icon.
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

namespace quorin {

struct InstalledFiles {
  std::filesystem::path local_page;            // .../web/index.html
  std::filesystem::path icon_theme_directory;  // an icon theme root: hicolor/scalable/apps/ID.svg below it
};

// Looks beside the program first (a build tree, an unpacked folder), then in the install layout
// relative to it (BINDIR/../share/quorin/web, BINDIR/../share/icons), so an install under any
// prefix, or unpacked anywhere, finds its own files. The error names every place tried.
std::variant<InstalledFiles, std::string> find_installed_files(const std::filesystem::path& program_directory,
                                                               std::string_view identifier);

}  // namespace quorin
