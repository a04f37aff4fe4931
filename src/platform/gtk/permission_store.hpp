#pragma once
// The user's answers to sites' permission requests, kept per browser profile in one small text
// file: a line "allow|block <permission> <origin>" per answer. Read once, then kept in memory. No
// toolkit code, so it is tested on its own.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorin::platform::gtk {

enum class SitePermission { microphone, camera, notifications };

inline constexpr std::string_view permission_store_unreadable =
    "the site permission answers could not be read; they are kept as they are and asked again";

class PermissionStore {
 public:
  // Reads `file` (blocking). A file that cannot be read or holds a line that is not an answer is
  // never written over: nothing is answered from it, and answers given meanwhile live in memory
  // only. That is logged once, without the file's contents.
  explicit PermissionStore(std::filesystem::path file);

  // true allowed, false blocked, nothing when the user was never asked.
  std::optional<bool> answer(std::string_view origin, SitePermission permission) const;
  // Every origin answered for `permission`, with its answer, in the file's order.
  std::vector<std::pair<std::string, bool>> answers(SitePermission permission) const;
  // Keeps the answer and replaces the file whole (a temporary file, then a rename); false when
  // the origin cannot be stored or the file was not written.
  bool remember(std::string_view origin, SitePermission permission, bool allowed);

 private:
  struct Line {
    bool allowed;
    std::string permission;
    std::string origin;
  };

  std::filesystem::path file_;
  std::vector<Line> lines_;  // latest answer first
  bool writable_ = true;
};

}  // namespace quorin::platform::gtk
