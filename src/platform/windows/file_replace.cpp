/*
 * Reads whole files, and replaces a file by moving a finished temporary over it. The order in
 * replace_file matters: write, flush, close, then move, so the target keeps its old content until
 * the new bytes are complete. Handle closes the file on early returns, while its explicit close
 * lets a failed close stop the move.
 */
#include "platform/file_replace.hpp"

#include <windows.h>

#include <limits>
#include <utility>

namespace quorin::platform {

namespace {

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (valid()) ::CloseHandle(handle_);
  }
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  // Clears the member before closing, so the destructor cannot close the same handle again.
  bool close() { return ::CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE)) != 0; }

 private:
  HANDLE handle_;
};

// WriteFile counts in 32 bits, so data goes out in chunks of at most 2147483647 bytes: 3000000000
// bytes take a full chunk, then 852516353. A write may also be partial, so the view advances by
// what was written; zero progress counts as failure, or the loop would not end.
bool write_all(HANDLE file, std::string_view data) {
  while (!data.empty()) {
    const DWORD chunk = data.size() > std::numeric_limits<DWORD>::max() / 2
                            ? std::numeric_limits<DWORD>::max() / 2
                            : static_cast<DWORD>(data.size());
    DWORD written = 0;
    if (!::WriteFile(file, data.data(), chunk, &written, nullptr) || written == 0) return false;
    data.remove_prefix(written);
  }
  return true;
}

}  // namespace

// Appends to `content` without clearing it; after a failed read it may hold part of the file.
FileRead read_whole_file(const std::filesystem::path& path, std::string& content) {
  // A directory cannot be opened this way (no FILE_FLAG_BACKUP_SEMANTICS): it is a failure.
  Handle file(::CreateFileW(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FileRead::missing
                                                                          : FileRead::failed;
  }
  char buffer[16384];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(file.get(), buffer, sizeof buffer, &n, nullptr)) return FileRead::failed;
    if (n == 0) return FileRead::ok;
    content.append(buffer, n);
  }
}

// Both paths must be on one volume, because the move is not permitted to copy. An existing file at
// `temporary` is overwritten.
bool replace_file(const std::filesystem::path& target, const std::filesystem::path& temporary,
                  std::string_view content) {
  {
    Handle file(::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return false;
    // Flushed before the rename, so a power loss cannot leave an empty file behind.
    if (!write_all(file.get(), content) || !::FlushFileBuffers(file.get()) || !file.close()) {
      ::DeleteFileW(temporary.c_str());
      return false;
    }
  }
  // One step, and returns only once the rename is on disk.
  if (!::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ::DeleteFileW(temporary.c_str());
    return false;
  }
  return true;
}

unsigned long current_process_id() { return ::GetCurrentProcessId(); }

}  // namespace quorin::platform
