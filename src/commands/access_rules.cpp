/*
 * Builds the grant table and decides from it whether a command may run for a window label and a
 * page URL. A grant counts only if it lists the label exactly and one of its URL patterns matches
 * the parsed address; its permission strings are then compared with the command's allow and deny
 * strings. Whatever no matching grant allows is refused, so a new command stays blocked until a
 * grant names it.
 */
#include "commands/access_rules.hpp"

#include "quorin/build_config.hpp"

#include <algorithm>
#include <optional>

namespace quorin::commands {

// Built on the first call and kept until the program ends, so callers may hold the reference; the
// language makes that first initialisation thread-safe.
const AccessRules& AccessRules::standard() {
  static const AccessRules rules = [] {
    const std::string origin(build::erp_origin);
    std::vector<Grant> grants;
    grants.push_back({"login pages",
                      {"main"},
                      {url::UrlPattern(origin + "/login"), url::UrlPattern(origin + "/change-password")},
                      {allow_permission(Command::saved_logins), allow_permission(Command::saved_login_read),
                       allow_permission(Command::saved_login_write),
                       allow_permission(Command::saved_login_remove)}});
    grants.push_back({"ERP pages",
                      {"main"},
                      {url::UrlPattern(origin + "/*")},
                      {allow_permission(Command::whatsapp_view), allow_permission(Command::whatsapp_bind),
                       allow_permission(Command::whatsapp_assist)}});
    return AccessRules(std::move(grants));
  }();
  return rules;
}

bool AccessRules::allows(Command command, std::string_view window_label, std::string_view page_url) const {
  const auto url = url::parse(page_url);
  // An address that does not parse matches no grant, so the answer is a refusal.
  if (!url) return false;
  const std::string allow = allow_permission(command);
  const std::string deny = deny_permission(command);
  bool allowed = false;
  for (const auto& grant : grants_) {
    const bool window_matches = std::find(grant.window_labels.begin(), grant.window_labels.end(),
                                          window_label) != grant.window_labels.end();
    if (!window_matches) continue;
    const bool page_matches = std::any_of(grant.url_patterns.begin(), grant.url_patterns.end(),
                                          [&](const url::UrlPattern& p) { return p.matches(*url); });
    if (!page_matches) continue;
    for (const auto& permission : grant.permissions) {
      if (permission == deny) return false;
      // No early return here: a later permission or a later matching grant may still hold the
      // deny, which has to win whatever the order.
      if (permission == allow) allowed = true;
    }
  }
  return allowed;
}

std::string not_allowed_message(std::string_view command_name) {
  std::string message = "Command ";
  message += command_name;
  message += " not allowed by ACL";
  return message;
}

}  // namespace quorin::commands
