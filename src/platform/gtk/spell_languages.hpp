#pragma once
// Which spell-checking languages to ask for. Plain C++ (unit-tested).
#include <string>
#include <vector>

namespace quorin::platform::gtk {

// The desktop's locale names, most preferred first (as GLib lists them: "zh_CN.UTF-8", "zh_CN",
// "zh", "C"), as dictionary names without encoding or modifier, each once, then English (US).
// The engine keeps those it has a dictionary for.
inline std::vector<std::string> spell_checking_languages(const std::vector<std::string>& locale_names) {
  std::vector<std::string> out;
  const auto add = [&out](const std::string& name) {
    for (const auto& have : out)
      if (have == name) return;
    out.push_back(name);
  };
  for (const auto& locale : locale_names) {
    const auto name = locale.substr(0, locale.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX") continue;
    add(name);
  }
  add("en_US");
  return out;
}

}  // namespace quorin::platform::gtk
