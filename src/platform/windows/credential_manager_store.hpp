#pragma once
// Saved-login credentials in the Windows Credential Manager, as generic credentials of the
// current user.
//
// Entry layout:
// - TargetName "<service>:<account>" (the service name holds no ':', so the first ':' splits it),
//   UTF-16 as the API takes it; e.g. "vi.dedoziriz.uruzoza.erp-login:user@example.com".
// - UserName <account>; Persist CRED_PERSIST_LOCAL_MACHINE (kept across log-ons, never roamed).
// - CredentialBlob: the secret's UTF-8 bytes exactly as given, not re-encoded as UTF-16, so the
//   whole blob limit is available to it.
//
// Windows refuses blobs over CRED_MAX_CREDENTIAL_BLOB_SIZE (2560 bytes); the store refuses them
// itself before calling, because other implementations of the API (Wine) accept more, and a secret
// stored there would not be readable on Windows.
#include "platform/credential_store.hpp"

#include <windows.h>
#include <wincred.h>

#include <cstddef>
#include <functional>
#include <string>

namespace quorin::platform::windows {

inline constexpr std::size_t max_secret_bytes = 2560;

class CredentialManagerStore final : public CredentialStore {
 public:
  // CredReadW's form; `read` replaces the call (tests: failures Wine never reports).
  using Read = std::function<BOOL(LPCWSTR target, DWORD type, DWORD flags, PCREDENTIALW* credential)>;

  explicit CredentialManagerStore(std::string service, Read read = {});

  CredentialLookup get(const std::string& account) override;
  CredentialStatus set(const std::string& account, const std::string& secret) override;
  CredentialStatus remove(const std::string& account) override;

  // The TargetName of the entry for `account`, in UTF-8.
  std::string target_name(const std::string& account) const;

 private:
  std::string service_;
  Read read_;
};

}  // namespace quorin::platform::windows
