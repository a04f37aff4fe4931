#pragma once
// The user's answers to sites' permission requests, kept per browser profile in one small text
// file: a line "allow|block <permission> <origin>" per answer. No toolkit code, so it is tested
// on its own.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorin::platform::gtk {

enum class SitePermission { microphone, camera, notifications };

class PermissionStore {
 public:
  explicit PermissionStore(std::filesystem::path file) : file_(std::move(file)) {}

  // true allowed, false blocked, nothing when the user was never asked (or the file is unreadable).
  std::optional<bool> answer(std::string_view origin, SitePermission permission) const;
  // Every origin answered for `permission`, with its answer, in the file's order.
  std::vector<std::pair<std::string, bool>> answers(SitePermission permission) const;
  // Replaces the file whole (a temporary file, then a rename); false when it could not be written.
  bool remember(std::string_view origin, SitePermission permission, bool allowed) const;

 private:
  std::filesystem::path file_;
};

}  // namespace quorin::platform::gtk
