#include "saved_logins/index_file.hpp"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace quorin::saved_logins {

namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closing can report a late write error; the caller must see it.
  bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

 private:
  int fd_;
};

enum class ReadOutcome { ok, missing, failed };

ReadOutcome read_whole_file(const std::filesystem::path& path, std::string& content) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) return errno == ENOENT ? ReadOutcome::missing : ReadOutcome::failed;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
    if (n == 0) return ReadOutcome::ok;
    if (n < 0) {
      if (errno == EINTR) continue;
      return ReadOutcome::failed;  // a directory in its place lands here (EISDIR)
    }
    content.append(buffer, static_cast<std::size_t>(n));
  }
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::optional<AccountList> load_index(const std::filesystem::path& index_path) {
  std::string content;
  switch (read_whole_file(index_path, content)) {
    case ReadOutcome::missing:
      return AccountList{};
    case ReadOutcome::failed:
      return std::nullopt;
    case ReadOutcome::ok:
      break;
  }
  // The parser would skip a byte-order mark; only JSON white space may precede the array.
  const auto first = content.find_first_not_of(" \t\n\r");
  if (first == std::string::npos || content[first] != '[') return std::nullopt;

  const auto parsed = nlohmann::json::parse(content, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_array()) return std::nullopt;  // also a parse failure (discarded value)
  AccountList accounts;
  accounts.reserve(parsed.size());
  for (const auto& entry : parsed) {
    if (!entry.is_string()) return std::nullopt;
    accounts.push_back(entry.get<std::string>());
  }
  return accounts;
}

std::string serialise_index(const AccountList& accounts) { return nlohmann::json(accounts).dump(); }

std::filesystem::path temporary_index_path(const std::filesystem::path& index_path) {
  auto temporary = index_path;
  temporary.replace_extension(std::to_string(::getpid()) + ".tmp");
  return temporary;
}

bool save_index(const std::filesystem::path& index_path, const AccountList& accounts) {
  const auto directory = index_path.parent_path();
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  if (error) return false;

  const auto temporary = temporary_index_path(index_path);
  const std::string content = serialise_index(accounts);
  {
    FileDescriptor file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!file.valid()) return false;
    // Flushing before the rename is what keeps a power loss from leaving an empty index behind.
    if (!write_all(file.get(), content) || ::fsync(file.get()) != 0 || !file.close()) {
      ::unlink(temporary.c_str());
      return false;
    }
  }
  if (::rename(temporary.c_str(), index_path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  // Makes the rename itself durable. The new index is already in place and complete either way,
  // so a failure here is not reported: the old or the new list survives, both whole.
  FileDescriptor dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) ::fsync(dir.get());
  return true;
}

}  // namespace quorin::saved_logins
