/*
 * Reads the target of the /proc/self/exe link and returns its parent folder, or nothing when the
 * link cannot be read.
 */
#include "platform/program_directory.hpp"

#include <system_error>

namespace quorin::platform {

std::optional<std::filesystem::path> program_directory() {
  std::error_code error;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || exe.empty()) return std::nullopt;
  return exe.parent_path();
}

}  // namespace quorin::platform
