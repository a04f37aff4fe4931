#pragma once
// Saved-login passwords in the OS credential store: one entry per normalised e-mail, all under one
// service name.
#include "platform/credential_store.hpp"

#include <string_view>

namespace quorin::saved_logins {

inline constexpr std::string_view credential_service = "vi.dedoziriz.uruzoza.erp-login";

using platform::CredentialLookup;
using platform::CredentialStatus;
using platform::CredentialStore;

}  // namespace quorin::saved_logins
