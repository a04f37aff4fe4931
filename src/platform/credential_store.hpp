#pragma once
// The operating system's credential store, seen as one entry per (service, account). Every call
// blocks on the store's IPC, so callers run them on the blocking pool only.
#include <string>

namespace quorin::platform {

enum class CredentialStatus {
  ok,        // done; for get, the secret was found
  no_entry,  // nothing stored under this account (never reported for a store that is locked)
  failure,   // the store is unavailable, locked, refused the request, or answered unexpectedly
};

struct CredentialLookup {
  CredentialStatus status = CredentialStatus::failure;
  std::string secret;  // only with status ok
};

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  virtual CredentialLookup get(const std::string& account) = 0;
  // Creates the entry or replaces its secret. Never answers no_entry.
  virtual CredentialStatus set(const std::string& account, const std::string& secret) = 0;
  virtual CredentialStatus remove(const std::string& account) = 0;
};

}  // namespace quorin::platform
