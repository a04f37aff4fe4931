/*
 * Checks which commands a web view may call, judged by its label and current URL, and how commands
 * map to their names and permission strings. The first test crosses a list of callers with the
 * whole command table against the standard rules. The second builds a small rule set of its own to
 * see how overlapping grants combine. The last fixes the texts that the table yields.
 */
#include "commands/access_rules.hpp"
#include "commands/command_table.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorin::commands {
namespace {

// `label` and `url` are what the rules see; `what` appears only in the failure message.
struct Caller {
  const char* what;
  const char* label;
  const char* url;
};

// Which of the two grants each caller falls under: none, login pages, or ERP pages.
enum class Reach { none, erp_pages, login_and_erp };

// Each row states the widest reach of a caller, and the expected answer per command is worked out
// from it, so a command added to the table is covered without touching the rows.
TEST(AccessRules, EveryCommandForEveryCaller) {
  const struct {
    Caller caller;
    Reach reach;
  } cases[] = {
      {{"main on /login", "main", "https://erp.quorin.example/login"}, Reach::login_and_erp},
      {{"main on /change-password", "main", "https://erp.quorin.example/change-password"}, Reach::login_and_erp},
      {{"main on /login with query and fragment", "main", "https://erp.quorin.example/login?next=1#top"},
       Reach::login_and_erp},
      {{"main on /login/", "main", "https://erp.quorin.example/login/"}, Reach::erp_pages},
      {{"main on /Login", "main", "https://erp.quorin.example/Login"}, Reach::erp_pages},
      {{"main on /whatsapp", "main", "https://erp.quorin.example/whatsapp"}, Reach::erp_pages},
      {{"main on /whatsapp/", "main", "https://erp.quorin.example/whatsapp/"}, Reach::erp_pages},
      {{"main on /", "main", "https://erp.quorin.example/"}, Reach::erp_pages},
      {{"main on explicit default port", "main", "https://erp.quorin.example:443/login"}, Reach::login_and_erp},
      {{"main on another https host", "main", "https://other.example/login"}, Reach::none},
      {{"main on a subdomain", "main", "https://a.erp.quorin.example/login"}, Reach::none},
      {{"main on the ERP host over http", "main", "http://erp.quorin.example/login"}, Reach::none},
      {{"main on another port", "main", "https://erp.quorin.example:8443/login"}, Reach::none},
      {{"main with a user name", "main", "https://user@erp.quorin.example/login"}, Reach::none},
      {{"main with a password", "main", "https://:pw@erp.quorin.example/login"}, Reach::none},
      {{"a window that is not main", "quorin-whatsapp-web", "https://erp.quorin.example/login"}, Reach::none},
      {{"label differing in case", "Main", "https://erp.quorin.example/whatsapp"}, Reach::none},
      {{"the local page", "main", "quorin://localhost/index.html"}, Reach::none},
      {{"a file page", "main", "file:///usr/share/quorin/web/index.html"}, Reach::none},
      {{"about:blank", "main", "about:blank"}, Reach::none},
      {{"an unparsable URL", "main", "not a url"}, Reach::none},
  };
  for (const auto& c : cases) {
    for (const auto& [command, name] : command_names) {
      // Prefix test: rfind from position 0 can match only at the start. It picks out saved_logins
      // as well as the read, write and remove commands.
      const bool login_command = name.rfind("saved_login", 0) == 0;
      // On /whatsapp (erp_pages) whatsapp_view is expected to pass and saved_login_read to be
      // refused; on /login both pass.
      const bool expected = c.reach == Reach::login_and_erp || (c.reach == Reach::erp_pages && !login_command);
      EXPECT_EQ(AccessRules::standard().allows(command, c.caller.label, c.caller.url), expected)
          << c.caller.what << " calling " << name;
    }
  }
}

TEST(AccessRules, DenyPermissionWinsOverAllow) {
  std::vector<Grant> grants;
  grants.push_back({"allow", {"main"}, {url::UrlPattern("https://erp.quorin.example/*")},
                    {allow_permission(Command::whatsapp_view)}});
  grants.push_back({"deny", {"main"}, {url::UrlPattern("https://erp.quorin.example/whatsapp")},
                    {deny_permission(Command::whatsapp_view)}});
  const AccessRules rules(std::move(grants));
  EXPECT_TRUE(rules.allows(Command::whatsapp_view, "main", "https://erp.quorin.example/"));
  EXPECT_FALSE(rules.allows(Command::whatsapp_view, "main", "https://erp.quorin.example/whatsapp"));
  // No grant mentions whatsapp_bind, so it is refused on a page where whatsapp_view is allowed.
  EXPECT_FALSE(rules.allows(Command::whatsapp_bind, "main", "https://erp.quorin.example/"));
}

TEST(CommandTable, NamesAndPermissions) {
  // Collected in table order, allow before deny, so the comparison below also fixes the order of
  // the commands.
  std::vector<std::string> permissions;
  for (const auto& [command, name] : command_names) {
    EXPECT_EQ(find_command(name), command);
    permissions.push_back(allow_permission(command));
    permissions.push_back(deny_permission(command));
  }
  // Lookup is exact: neither a capital letter nor a trailing space is forgiven.
  EXPECT_EQ(find_command("Saved_logins"), std::nullopt);
  EXPECT_EQ(find_command("saved_logins "), std::nullopt);
  // Permissions spell the command with hyphens: saved_login_read gives allow-saved-login-read.
  const std::vector<std::string> expected = {
      "allow-saved-logins",  "deny-saved-logins",  "allow-saved-login-read",  "deny-saved-login-read",
      "allow-saved-login-write", "deny-saved-login-write", "allow-saved-login-remove", "deny-saved-login-remove",
      "allow-whatsapp-bind", "deny-whatsapp-bind", "allow-whatsapp-view",     "deny-whatsapp-view",
      "allow-whatsapp-assist", "deny-whatsapp-assist"};
  EXPECT_EQ(permissions, expected);
  // The refusal text keeps the underscores of the command name.
  EXPECT_EQ(not_allowed_message("whatsapp_view"), "Command whatsapp_view not allowed by ACL");
}

}  // namespace
}  // namespace quorin::commands
