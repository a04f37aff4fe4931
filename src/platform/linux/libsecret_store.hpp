#pragma once
// Saved-login credentials in the desktop's Secret Service (GNOME Keyring, KWallet's bridge and the
// like), reached over D-Bus. Every call blocks; it never shows an unlock prompt, so a locked
// keyring is reported as a failure rather than waited on.
#include "platform/credential_store.hpp"

#include <string>

namespace quorin::platform {

class LibsecretStore final : public CredentialStore {
 public:
  // Entries carry the attributes service=`service` and account=<account>.
  explicit LibsecretStore(std::string service);

  CredentialLookup get(const std::string& account) override;
  CredentialStatus set(const std::string& account, const std::string& secret) override;
  CredentialStatus remove(const std::string& account) override;

 private:
  std::string service_;
};

}  // namespace quorin::platform
