#pragma once
// The fixed command list and permission identifiers.
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quorin::commands {

enum class Command {
  saved_logins,
  saved_login_read,
  saved_login_write,
  saved_login_remove,
  whatsapp_bind,
  whatsapp_view,
  whatsapp_assist,
};

inline constexpr std::array<std::pair<Command, std::string_view>, 7> command_names{{
    {Command::saved_logins, "saved_logins"},
    {Command::saved_login_read, "saved_login_read"},
    {Command::saved_login_write, "saved_login_write"},
    {Command::saved_login_remove, "saved_login_remove"},
    {Command::whatsapp_bind, "whatsapp_bind"},
    {Command::whatsapp_view, "whatsapp_view"},
    {Command::whatsapp_assist, "whatsapp_assist"},
}};

// Exact, case-sensitive.
std::optional<Command> find_command(std::string_view name);
std::string_view command_name(Command command);

// "allow-" / "deny-" and the command name with every "_" turned into "-".
std::string allow_permission(Command command);
std::string deny_permission(Command command);

}  // namespace quorin::commands
