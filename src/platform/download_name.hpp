#pragma once
// File names for downloads that never replace a file already there: "report.csv", then
// "report (1).csv", "report (2).csv", as browsers do. Plain C++, shared by the shell backends.
#include <cstddef>
#include <string>

namespace quorin::platform {

// Where the extension of `name` starts (its size when it has none): the last extension, ".tar.*"
// as one; a leading dot (".profile") is part of the stem.
inline std::size_t download_extension_start(const std::string& name) {
  auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return name.size();
  if (const auto tar = name.rfind(".tar.", dot); tar != std::string::npos && tar > 0 && tar + 4 == dot)
    dot = tar;
  return dot;
}

// The `n`th candidate for `name` (0 gives the name itself). The number goes before the extension.
inline std::string numbered_download_name(const std::string& name, unsigned n) {
  if (n == 0) return name;
  const auto dot = download_extension_start(name);
  return name.substr(0, dot) + " (" + std::to_string(n) + ")" + name.substr(dot);
}

// A file name may have at most 255 bytes; the engine writes to "NAME.wkdownload" first, and the
// candidates add up to " (9999)".
inline constexpr std::size_t download_name_limit = 255 - (sizeof ".wkdownload" - 1) - (sizeof " (9999)" - 1);

// `name` shortened to at most `limit` bytes: the stem is cut at a whole UTF-8 character and the
// extension kept, unless the extension alone leaves no room, when the whole name is cut.
inline std::string fitted_download_name(const std::string& name, std::size_t limit = download_name_limit) {
  if (name.size() <= limit) return name;
  const auto cut = [](const std::string& text, std::size_t size) {
    // Back over continuation bytes to the start of the character that does not fit whole.
    while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80) --size;
    return text.substr(0, size);
  };
  const auto dot = download_extension_start(name);
  const auto extension = name.size() - dot;
  if (extension + 1 > limit / 2) return cut(name, limit);
  return cut(name.substr(0, dot), limit - extension) + name.substr(dot);
}

}  // namespace quorin::platform
