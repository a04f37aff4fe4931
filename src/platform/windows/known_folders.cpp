#include "platform/windows/known_folders.hpp"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <memory>

namespace quorin::platform::windows {

namespace {

struct TaskMemFree {
  void operator()(wchar_t* text) const { ::CoTaskMemFree(text); }
};

std::filesystem::path local_app_data() {
  wchar_t* raw = nullptr;
  const HRESULT result = ::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &raw);
  // Freed even on failure, as the call's contract asks.
  const std::unique_ptr<wchar_t, TaskMemFree> folder(raw);
  if (FAILED(result) || !folder || !*folder) return {};
  return std::filesystem::path(folder.get());
}

}  // namespace

KnownFolderDataDirectories::KnownFolderDataDirectories(std::string identifier) {
  const auto base = local_app_data();
  // Read as UTF-8 explicitly: a narrow string would go through the ANSI code page.
  if (!base.empty() && base.is_absolute())
    directory_ = base / std::filesystem::path(std::u8string(identifier.begin(), identifier.end()));
}

std::filesystem::path KnownFolderDataDirectories::local_data_directory() const { return directory_; }

}  // namespace quorin::platform::windows
