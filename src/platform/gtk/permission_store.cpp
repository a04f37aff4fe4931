/*
 * Keeps permission answers in memory and in a text file with one line per answer: allow or block,
 * the permission's name and the origin, separated by single spaces. The constructor reads the file
 * once, lookups use only memory, and each remembered answer rewrites the whole file. A file that
 * can't be read or parsed is never overwritten.
 */
#include "platform/gtk/permission_store.hpp"

#include "platform/file_replace.hpp"

#include <array>
#include <iostream>
#include <system_error>

namespace quorin::platform::gtk {

namespace {

// Indexed by the enumerator's value, so the order must match SitePermission. These names are also
// what the file holds.
constexpr std::array<std::string_view, 3> permission_names{"microphone", "camera", "notifications"};

std::string_view name_of(SitePermission permission) {
  return permission_names[static_cast<size_t>(permission)];
}

// An origin as WebKit serialises it has no white space or control character; anything else is
// never stored.
bool storable(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    // Without the cast, bytes above 0x7f would be negative where char is signed and be taken for
    // control characters.
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;
  }
  return true;
}

// The next field of `line` up to a single space, or nothing when there is none.
std::optional<std::string_view> field(std::string_view& line, bool last) {
  // Each call consumes its part of the line, so the calls must follow the file's order. The last
  // field takes all that remains, and a further space in it makes it fail.
  const auto end = last ? line.size() : line.find(' ');
  if (end == std::string_view::npos) return std::nullopt;
  const auto value = line.substr(0, end);
  line.remove_prefix(last ? end : end + 1);
  if (!storable(value)) return std::nullopt;
  return value;
}

}  // namespace

PermissionStore::PermissionStore(std::filesystem::path file) : file_(std::move(file)) {
  std::string content;
  const auto read = read_whole_file(file_, content);
  if (read == FileRead::missing) return;
  bool parsed = read == FileRead::ok;
  std::string_view rest = content;
  while (parsed && !rest.empty()) {
    const auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (line.empty()) continue;
    const auto answer = field(line, false);
    const auto permission = field(line, false);
    const auto origin = field(line, true);
    // The permission's name is not checked against the known ones; an unknown name is kept and
    // written back unchanged.
    if (!answer || !permission || !origin || (*answer != "allow" && *answer != "block")) {
      parsed = false;
      break;
    }
    lines_.push_back({*answer == "allow", std::string(*permission), std::string(*origin)});
  }
  if (parsed) return;
  // One bad line discards the lines already read too, and turns off writing so the file stays as
  // it was.
  lines_.clear();
  writable_ = false;
  std::cerr << "quorin: " << permission_store_unreadable << " (" << file_.string() << ")" << std::endl;
}

std::optional<bool> PermissionStore::answer(std::string_view origin, SitePermission permission) const {
  for (const auto& line : lines_) {
    // The first match wins; remember() puts new answers at the front.
    if (line.origin == origin && line.permission == name_of(permission)) return line.allowed;
  }
  return std::nullopt;
}

std::vector<std::pair<std::string, bool>> PermissionStore::answers(SitePermission permission) const {
  std::vector<std::pair<std::string, bool>> found;
  for (const auto& line : lines_) {
    if (line.permission == name_of(permission)) found.emplace_back(line.origin, line.allowed);
  }
  return found;
}

bool PermissionStore::remember(std::string_view origin, SitePermission permission, bool allowed) {
  if (!storable(origin)) return false;
  std::erase_if(lines_, [&](const Line& line) {
    return line.origin == origin && line.permission == name_of(permission);
  });
  lines_.insert(lines_.begin(), {allowed, std::string(name_of(permission)), std::string(origin)});
  // The answer is already in memory, so it holds for this store's lifetime even though false is
  // returned.
  if (!writable_) return false;
  std::string out;
  for (const auto& line : lines_) {
    out += line.allowed ? "allow " : "block ";
    out += line.permission + ' ' + line.origin + '\n';
  }
  std::error_code error;
  std::filesystem::create_directories(file_.parent_path(), error);
  auto temporary = file_;
  temporary += ".tmp";
  return replace_file(file_, temporary, out);
}

}  // namespace quorin::platform::gtk
