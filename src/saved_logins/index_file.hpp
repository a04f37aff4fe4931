#pragma once
// The saved-login index: a JSON array of e-mail strings in the local data directory. It is read
// fresh on every call and replaced whole, so a reader never sees a partly written file.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorin::saved_logins {

inline constexpr std::string_view index_file_name = "saved-login-accounts.json";

using AccountList = std::vector<std::string>;

// Any JSON array of strings, unchanged (no normalising, de-duplicating or sorting); a missing file
// is an empty list. Empty when the file cannot be read or holds anything else.
std::optional<AccountList> load_index(const std::filesystem::path& index_path);

// The compact form: no white space, no line end.
std::string serialise_index(const AccountList& accounts);

// Replaces the file through "<stem>.<pid>.tmp" beside it. The content is on disk before the rename,
// so after a crash or power loss the index is the old or the new list, never empty or partial.
// False on failure, with the existing index left as it was.
bool save_index(const std::filesystem::path& index_path, const AccountList& accounts);

// The temporary file `save_index` writes before renaming it over the index.
std::filesystem::path temporary_index_path(const std::filesystem::path& index_path);

}  // namespace quorin::saved_logins
