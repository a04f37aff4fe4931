/*
 * Finds the page and the icon by trying two directory layouts in order. A layout counts only when
 * it has both files, so a page from one is never paired with an icon from the other.
 */
#include "main/installed_files.hpp"

#include <array>
#include <system_error>

#ifndef QUORIN_DATA_FROM_BINDIR
#define QUORIN_DATA_FROM_BINDIR "../share"
#endif

namespace quorin {

namespace {

bool is_file(const std::filesystem::path& path) {
  // With an error code, a missing or unreadable path gives false instead of throwing.
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

}  // namespace

std::variant<InstalledFiles, std::string> find_installed_files(const std::filesystem::path& program_directory,
                                                               std::string_view identifier) {
  // Purely textual: /opt/app/bin with "../share" becomes /opt/app/share, without following
  // symbolic links.
  const auto data = (program_directory / QUORIN_DATA_FROM_BINDIR).lexically_normal();
  const std::array<InstalledFiles, 2> layouts{{
      {program_directory / "web" / "index.html", program_directory / "icons"},
      {data / "quorin" / "web" / "index.html", data / "icons"},
  }};
  const auto icon_below =
      std::filesystem::path("hicolor") / "scalable" / "apps" / (std::string(identifier) + ".svg");
  std::string tried;
  for (const auto& files : layouts) {
    const auto icon = files.icon_theme_directory / icon_below;
    if (is_file(files.local_page) && is_file(icon)) return files;
    tried += (tried.empty() ? "" : ", ") + files.local_page.string() + " and " + icon.string();
  }
  return "local page or icon missing (looked for " + tried + ")";
}

}  // namespace quorin
