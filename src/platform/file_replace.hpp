#pragma once
// Whole-file reads and crash-safe whole-file replacement for the small files the features keep in
// the local data directory. Blocking; callers run them on the blocking pool.
#include <filesystem>
#include <string>
#include <string_view>

namespace quorin::platform {

enum class FileRead {
  ok,       // `content` holds the whole file
  missing,  // neither the file nor its directory exists
  failed,   // anything else, a directory in the file's place included
};

FileRead read_whole_file(const std::filesystem::path& path, std::string& content);

// Writes `content` to `temporary` (created or truncated), flushes it to stable storage and renames
// it over `target` in one step, so after a crash `target` holds the old or the new content, whole.
// False on failure, with `temporary` removed and `target` as it was.
bool replace_file(const std::filesystem::path& target, const std::filesystem::path& temporary,
                  std::string_view content);

// This process's id, as the operating system numbers processes.
unsigned long current_process_id();

}  // namespace quorin::platform
