/*
 * Translates between commands, their names and their permission identifiers, with command_names as
 * the one source for all three.
 */
#include "commands/command_table.hpp"

#include <algorithm>

namespace quorin::commands {

std::optional<Command> find_command(std::string_view name) {
  for (const auto& [command, command_text] : command_names)
    if (command_text == name) return command;
  return std::nullopt;
}

std::string_view command_name(Command command) {
  for (const auto& [candidate, name] : command_names)
    if (candidate == command) return name;
  // A value missing from the table gives an empty name, not an error.
  return {};
}

namespace {
std::string permission(std::string_view prefix, Command command) {
  std::string id(prefix);
  id += command_name(command);
  // Starts after the prefix: "allow-" with saved_login_read gives "allow-saved-login-read".
  std::replace(id.begin() + static_cast<std::ptrdiff_t>(prefix.size()), id.end(), '_', '-');
  return id;
}
}  // namespace

std::string allow_permission(Command command) { return permission("allow-", command); }
std::string deny_permission(Command command) { return permission("deny-", command); }

}  // namespace quorin::commands
