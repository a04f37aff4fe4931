/*
 * Builds the script by appending a call to the bridge text: " f " with version "1.2" becomes
 * f("1.2");
 */
#include "main/init_script.hpp"

#include <nlohmann/json.hpp>

namespace quorin {

namespace {
bool is_js_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
}  // namespace

std::string compose_init_script(std::string_view bridge_text, std::string_view version) {
  while (!bridge_text.empty() && is_js_space(bridge_text.front())) bridge_text.remove_prefix(1);
  while (!bridge_text.empty() && is_js_space(bridge_text.back())) bridge_text.remove_suffix(1);
  std::string script(bridge_text);
  script += '(';
  // dump() adds the quotes and escapes the content, so a quote or backslash in the version cannot
  // end the literal early.
  script += nlohmann::json(std::string(version)).dump();
  script += ");";
  return script;
}

}  // namespace quorin
