#pragma once
// The four saved-login commands: list, read, write and remove saved accounts from the ERP login
// page. Addresses live in the index file in the local data directory, passwords in the credential
// store.
#include "commands/command_registry.hpp"
#include "runtime/runtime.hpp"
#include "saved_logins/credentials.hpp"
#include "saved_logins/saved_login_state.hpp"

#include <filesystem>
#include <memory>

namespace quorin::saved_logins {

// Wires the bodies of saved_logins, saved_login_read, saved_login_write and saved_login_remove.
// `local_data_directory` is the resolved per-user data folder (already joined with the application
// identifier); pass an empty path when it could not be resolved, and every call that gets past its
// checks then fails as "store unavailable". `runtime` must outlive every call.
void install_saved_login_commands(commands::CommandBodies& bodies, std::shared_ptr<SavedLoginState> state,
                                  runtime::Runtime& runtime, std::shared_ptr<CredentialStore> store,
                                  std::filesystem::path local_data_directory);

}  // namespace quorin::saved_logins
