/*
 * Keeps one allow or block answer per origin and permission, each on its own line of a text file.
 * Nothing is cached: lookups and updates alike parse the file afresh through read_lines(). An
 * update rebuilds the whole text in memory, writes it to a temporary file beside the real one and
 * renames that into place.
 */
#include "platform/gtk/permission_store.hpp"

#include <array>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

namespace quorin::platform::gtk {

namespace {

// Indexed by the enumerator's value, so the order must match SitePermission. The words are also
// stored in the file: renaming one orphans earlier answers.
constexpr std::array<std::string_view, 3> permission_names{"microphone", "camera", "notifications"};

std::string_view name_of(SitePermission permission) {
  return permission_names[static_cast<size_t>(permission)];
}

struct Line {
  bool allowed;
  std::string permission;
  std::string origin;
};

// Lines that do not parse are dropped: the file only ever holds what remember() wrote.
std::vector<Line> read_lines(const std::filesystem::path& file) {
  std::vector<Line> lines;
  std::ifstream in(file);
  std::string text;
  while (std::getline(in, text)) {
    std::istringstream fields(text);
    std::string answer, permission, origin, extra;
    // A fourth field makes the second extraction succeed, so only lines of exactly three fields
    // pass.
    if (!(fields >> answer >> permission >> origin) || (fields >> extra)) continue;
    if (answer != "allow" && answer != "block") continue;
    lines.push_back({answer == "allow", permission, origin});
  }
  return lines;
}

// An origin as WebKit serialises it has no white space; anything else is never stored.
bool storable(std::string_view origin) {
  if (origin.empty()) return false;
  for (char c : origin) {
    // Without the cast, bytes above 0x7f would compare as negative where char is signed and be
    // refused.
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;
  }
  return true;
}

}  // namespace

std::optional<bool> PermissionStore::answer(std::string_view origin, SitePermission permission) const {
  for (const auto& line : read_lines(file_)) {
    if (line.origin == origin && line.permission == name_of(permission)) return line.allowed;
  }
  return std::nullopt;
}

std::vector<std::pair<std::string, bool>> PermissionStore::answers(SitePermission permission) const {
  std::vector<std::pair<std::string, bool>> found;
  for (auto& line : read_lines(file_)) {
    if (line.permission == name_of(permission)) found.emplace_back(std::move(line.origin), line.allowed);
  }
  return found;
}

bool PermissionStore::remember(std::string_view origin, SitePermission permission, bool allowed) const {
  if (!storable(origin)) return false;
  std::ostringstream out;
  // The new answer goes first and the loop skips its old line, so a pair never gets a second one.
  out << (allowed ? "allow" : "block") << ' ' << name_of(permission) << ' ' << origin << '\n';
  for (const auto& line : read_lines(file_)) {
    if (line.origin == origin && line.permission == name_of(permission)) continue;
    out << (line.allowed ? "allow" : "block") << ' ' << line.permission << ' ' << line.origin << '\n';
  }
  std::error_code error;
  std::filesystem::create_directories(file_.parent_path(), error);
  auto temporary = file_;
  temporary += ".tmp";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file << out.str();
    // Brings a buffered write error out before the check below.
    file.flush();
    if (!file) return false;
  }
  std::filesystem::rename(temporary, file_, error);
  if (error) std::filesystem::remove(temporary, error);
  return !error;
}

}  // namespace quorin::platform::gtk
