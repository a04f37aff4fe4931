/*
 * Converts in two passes: the first call measures the output, the second fills a string of exactly
 * that size. Empty input is answered beforehand, because the API reports a zero length as an
 * error. Lengths are passed as int, so longer input yields nothing, as malformed input does.
 */
#include "platform/windows/utf16.hpp"

#include <windows.h>

#include <limits>

namespace quorin::platform::windows {

std::optional<std::wstring> to_utf16(std::string_view utf8) {
  if (utf8.empty()) return std::wstring();
  if (utf8.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return std::nullopt;
  const int length = static_cast<int>(utf8.size());
  // With an explicit length no terminator is needed or counted: the three bytes E2 82 AC need one
  // unit.
  const int needed = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, nullptr, 0);
  if (needed <= 0) return std::nullopt;
  std::wstring out(static_cast<std::size_t>(needed), L'\0');
  if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, out.data(), needed) != needed)
    return std::nullopt;
  return out;
}

std::optional<std::string> to_utf8(std::wstring_view utf16) {
  if (utf16.empty()) return std::string();
  if (utf16.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return std::nullopt;
  const int length = static_cast<int>(utf16.size());
  const int needed = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(), length, nullptr, 0,
                                           nullptr, nullptr);
  if (needed <= 0) return std::nullopt;
  std::string out(static_cast<std::size_t>(needed), '\0');
  // A surrogate pair, two units, becomes four bytes here.
  if (::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(), length, out.data(), needed, nullptr,
                            nullptr) != needed)
    return std::nullopt;
  return out;
}

}  // namespace quorin::platform::windows
