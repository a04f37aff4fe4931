#pragma once
// UTF-8 <-> UTF-16 at the edge of the Win32 API. Strict both ways: malformed input converts to
// nothing rather than to replacement characters, so a name never silently turns into another.
#include <optional>
#include <string>
#include <string_view>

namespace quorin::platform::windows {

std::optional<std::wstring> to_utf16(std::string_view utf8);
std::optional<std::string> to_utf8(std::wstring_view utf16);

}  // namespace quorin::platform::windows
