#pragma once
// Which page in which window may call which command. Fixed at build time: two grants, allow
// permissions only; a deny permission, were one in force, would win over any allow.
#include "commands/command_table.hpp"
#include "url/pattern.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace quorin::commands {

struct Grant {
  std::string name;
  std::vector<std::string> window_labels;
  std::vector<url::UrlPattern> url_patterns;
  std::vector<std::string> permissions;
};

class AccessRules {
 public:
  explicit AccessRules(std::vector<Grant> grants) : grants_(std::move(grants)) {}

  // The program's grants for the build's ERP origin: "login pages" and "ERP pages".
  static const AccessRules& standard();

  bool allows(Command command, std::string_view window_label, std::string_view page_url) const;

  const std::vector<Grant>& grants() const { return grants_; }

 private:
  std::vector<Grant> grants_;
};

// "Command " + name + " not allowed by ACL"
std::string not_allowed_message(std::string_view command_name);

}  // namespace quorin::commands
