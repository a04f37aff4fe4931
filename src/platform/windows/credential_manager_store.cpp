/*
 * Reads, writes and deletes one generic credential per account through the Win32 credential calls
 * and maps their results to CredentialStatus. Each operation rebuilds the same target name from
 * service and account, and fails before any system call if it has no UTF-16 form. Reading and
 * deleting tell a missing entry from other failures by the thread's last error.
 */
#include "platform/windows/credential_manager_store.hpp"

#include "platform/windows/utf16.hpp"

#include <windows.h>
#include <wincred.h>

#include <memory>
#include <utility>

namespace quorin::platform::windows {

namespace {

struct CredFreer {
  void operator()(PCREDENTIALW credential) const { ::CredFree(credential); }
};

}  // namespace

CredentialManagerStore::CredentialManagerStore(std::string service, Read read)
    : service_(std::move(service)), read_(std::move(read)) {}

std::string CredentialManagerStore::target_name(const std::string& account) const {
  return service_ + ":" + account;
}

CredentialLookup CredentialManagerStore::get(const std::string& account) {
  const auto target = to_utf16(target_name(account));
  if (!target) return {CredentialStatus::failure, {}};
  PCREDENTIALW raw = nullptr;
  // A replacement `read_` must set the last error on failure, and on success hand over memory that
  // CredFree accepts.
  const BOOL found = read_ ? read_(target->c_str(), CRED_TYPE_GENERIC, 0, &raw)
                          : ::CredReadW(target->c_str(), CRED_TYPE_GENERIC, 0, &raw);
  if (!found)
    return {::GetLastError() == ERROR_NOT_FOUND ? CredentialStatus::no_entry : CredentialStatus::failure, {}};
  const std::unique_ptr<CREDENTIALW, CredFreer> credential(raw);
  // A size without a pointer would make the string constructor read from null. Size 0 passes and
  // gives ok with an empty secret, distinct from no_entry.
  if (credential->CredentialBlobSize > 0 && !credential->CredentialBlob)
    return {CredentialStatus::failure, {}};
  return {CredentialStatus::ok, std::string(reinterpret_cast<const char*>(credential->CredentialBlob),
                                            credential->CredentialBlobSize)};
}

CredentialStatus CredentialManagerStore::set(const std::string& account, const std::string& secret) {
  // 2560 bytes pass, 2561 fail; the bound also keeps the DWORD cast below lossless.
  if (secret.size() > max_secret_bytes) return CredentialStatus::failure;
  const auto target = to_utf16(target_name(account));
  auto user = to_utf16(account);
  if (!target || !user) return CredentialStatus::failure;
  CREDENTIALW credential{};
  credential.Type = CRED_TYPE_GENERIC;
  // The fields borrow from `target`, `user` and `secret`, which must outlive the write; the casts
  // only satisfy the struct's non-const pointers.
  credential.TargetName = const_cast<wchar_t*>(target->c_str());
  credential.UserName = user->data();
  credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
  credential.CredentialBlobSize = static_cast<DWORD>(secret.size());
  credential.CredentialBlob = reinterpret_cast<LPBYTE>(const_cast<char*>(secret.data()));
  // Creates the entry or replaces the one with the same target name and type.
  return ::CredWriteW(&credential, 0) ? CredentialStatus::ok : CredentialStatus::failure;
}

CredentialStatus CredentialManagerStore::remove(const std::string& account) {
  const auto target = to_utf16(target_name(account));
  if (!target) return CredentialStatus::failure;
  if (::CredDeleteW(target->c_str(), CRED_TYPE_GENERIC, 0)) return CredentialStatus::ok;
  // Removing the same account twice gives ok, then no_entry.
  return ::GetLastError() == ERROR_NOT_FOUND ? CredentialStatus::no_entry : CredentialStatus::failure;
}

}  // namespace quorin::platform::windows
