#pragma once
// The four blocking jobs behind the saved-login commands. Each runs on the blocking pool, holds the
// store's lock from the index load to the last file or credential operation, and reports its own
// failures as results. An exception escaping a job leaves the lock unusable for the rest of the run.
#include "commands/result.hpp"
#include "saved_logins/credentials.hpp"
#include "saved_logins/saved_login_state.hpp"

#include <filesystem>
#include <memory>
#include <string>

namespace quorin::saved_logins {

struct JobContext {
  std::shared_ptr<SavedLoginState> state;
  std::shared_ptr<CredentialStore> store;
  std::filesystem::path index_path;
};

// The index's strings in stored order.
commands::Result list_job(const JobContext& context);
// The stored password as a JSON string, or null when the address is not listed or has no entry.
commands::Result read_job(const JobContext& context, const std::string& email);
// Stores the password, then lists the address; a failed save takes the new credential back out.
commands::Result write_job(const JobContext& context, const std::string& email, const std::string& password);
// Deletes the credential, then drops the address from the index.
commands::Result remove_job(const JobContext& context, const std::string& email);

}  // namespace quorin::saved_logins
