#pragma once
// Where the running program lives, so that it finds the files installed with it under any prefix.
#include <filesystem>
#include <optional>

namespace quorin::platform {

// The folder holding the running executable, symbolic links resolved; nothing when the system
// cannot tell.
std::optional<std::filesystem::path> program_directory();

}  // namespace quorin::platform
