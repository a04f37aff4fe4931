/*
 * Reads the list of login addresses from a JSON file and writes it back through a temporary file.
 * Failure comes back as an empty optional or false. Nothing is cached here, so a caller that
 * changes the list must hold its own lock from load to save, or a save made in between is lost.
 */
#include "saved_logins/index_file.hpp"

#include "platform/file_replace.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <system_error>

namespace quorin::saved_logins {

std::optional<AccountList> load_index(const std::filesystem::path& index_path) {
  std::string content;
  switch (platform::read_whole_file(index_path, content)) {
    case platform::FileRead::missing:
      return AccountList{};
    case platform::FileRead::failed:
      return std::nullopt;
    case platform::FileRead::ok:
      break;
  }
  // The parser would skip a byte-order mark; only JSON white space may precede the array.
  const auto first = content.find_first_not_of(" \t\n\r");
  // An empty or blank file counts as damaged, unlike a missing one, so callers stop instead of
  // replacing it with a new list.
  if (first == std::string::npos || content[first] != '[') return std::nullopt;

  const auto parsed = nlohmann::json::parse(content, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_array()) return std::nullopt;  // also a parse failure (discarded value)
  AccountList accounts;
  accounts.reserve(parsed.size());
  for (const auto& entry : parsed) {
    if (!entry.is_string()) return std::nullopt;
    accounts.push_back(entry.get<std::string>());
  }
  return accounts;
}

std::string serialise_index(const AccountList& accounts) { return nlohmann::json(accounts).dump(); }

std::filesystem::path temporary_index_path(const std::filesystem::path& index_path) {
  auto temporary = index_path;
  // replace_extension adds the leading dot: for process 412, saved-login-accounts.json becomes
  // saved-login-accounts.412.tmp.
  temporary.replace_extension(std::to_string(platform::current_process_id()) + ".tmp");
  return temporary;
}

bool save_index(const std::filesystem::path& index_path, const AccountList& accounts) {
  const auto directory = index_path.parent_path();
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  if (error) return false;

  return platform::replace_file(index_path, temporary_index_path(index_path), serialise_index(accounts));
}

}  // namespace quorin::saved_logins
