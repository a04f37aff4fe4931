/*
 * Gives a test a private directory and small helpers to write, read and identify files in it.
 * TempDir owns the directory from construction to destruction, so paths built from path() are
 * usable only while that object lives. The helpers are free functions that keep no state.
 * Comparing file_identity() before and after an operation shows whether a file was replaced or
 * rewritten in place.
 */
#pragma once
// A fresh directory per test, removed afterwards.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <random>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace quorin::testing {

class TempDir {
 public:
  TempDir() {
#ifdef _WIN32
    // create_directory returns false when the name already exists, so a collision draws another
    // number instead of sharing a directory.
    std::random_device random;
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      auto candidate = std::filesystem::temp_directory_path() / ("quorin-logins-" + std::to_string(random()));
      if (std::filesystem::create_directory(candidate)) path_ = candidate;
    }
    if (path_.empty()) throw std::runtime_error("no temporary directory");
#else
    std::string pattern = (std::filesystem::temp_directory_path() / "quorin-logins-XXXXXX").string();
    // mkdtemp overwrites the trailing X characters in place, so the pattern must be a writable
    // string, and it then holds the final path.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
#endif
  }
  // A copy would remove the same directory a second time, while the other object still used it.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Tells one file from another at the same path (inode, or the Windows file index); 0 on failure.
inline std::uint64_t file_identity(const std::filesystem::path& path) {
#ifdef _WIN32
  // Access 0 asks for metadata only, and full sharing lets the open succeed beside handles that
  // others hold.
  HANDLE file = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool ok = ::GetFileInformationByHandle(file, &info);
  ::CloseHandle(file);
  // Widening before the shift keeps the high half: high 1 and low 2 give 4294967298.
  return ok ? (std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow) : 0;
#else
  struct stat status{};
  return ::stat(path.c_str(), &status) == 0 ? static_cast<std::uint64_t>(status.st_ino) : 0;
#endif
}

// Creates missing parents and truncates an existing file in place, so its identity stays the same.
inline void write_file(const std::filesystem::path& path, const std::string& content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

// An empty file yields an empty string; nullopt means it could not be opened.
inline std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace quorin::testing
