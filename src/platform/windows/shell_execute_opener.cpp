#include "platform/windows/shell_execute_opener.hpp"

#include "platform/windows/utf16.hpp"

#include <windows.h>
#include <shellapi.h>

#include <string_view>
#include <utility>

namespace quorin::platform::windows {

namespace {

void shell_execute(const std::wstring& url) {
  ::ShellExecuteW(nullptr, nullptr, url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace

ShellExecuteOpener::ShellExecuteOpener(Launch launch)
    : launch_(launch ? std::move(launch) : Launch(shell_execute)) {}

void ShellExecuteOpener::open(const std::string& url) {
  // The callers hand over only parsed https and mailto URLs. Checked again here all the same:
  // given anything else, such as a file path, ShellExecuteW would start a program.
  const std::string_view text(url);
  if (!text.starts_with("https://") && !text.starts_with("mailto:")) return;
  const auto wide = to_utf16(text);
  if (!wide) return;
  launch_(*wide);
}

}  // namespace quorin::platform::windows
