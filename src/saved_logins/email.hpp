#pragma once
// The one form of a login e-mail that the index, the credential store and every comparison use.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorin::saved_logins {

inline constexpr std::size_t max_email_bytes = 254;
inline constexpr std::size_t max_password_bytes = 4096;

// Trims Unicode White_Space at both ends and lower-cases ASCII letters; empty when the result is
// not an acceptable login address.
std::optional<std::string> normalise_email(std::string_view raw);

// A password is stored exactly as given: 1 to 4096 bytes, no NUL.
bool password_acceptable(std::string_view password);

}  // namespace quorin::saved_logins
