#pragma once
// File names for downloads that never replace a file already there: "report.csv", then
// "report (1).csv", "report (2).csv", as browsers do. Plain C++, shared by the shell backends.
#include <string>

namespace quorin::platform {

// The `n`th candidate for `name` (0 gives the name itself). The number goes before the last
// extension; a leading dot (".profile") is part of the stem, and ".tar.*" stays together.
inline std::string numbered_download_name(const std::string& name, unsigned n) {
  if (n == 0) return name;
  auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) dot = name.size();
  if (const auto tar = name.rfind(".tar.", dot); tar != std::string::npos && tar > 0 && tar + 4 == dot) dot = tar;
  return name.substr(0, dot) + " (" + std::to_string(n) + ")" + name.substr(dot);
}

}  // namespace quorin::platform
