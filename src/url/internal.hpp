// Helpers shared by the URL parser's translation units; not part of the public interface.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorin::url::detail {

enum class EncodeSet : std::uint8_t { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo, Component };

bool in_encode_set(unsigned char c, EncodeSet set);
// Appends `c`, percent-encoded when it is in `set`. Bytes >= 0x80 are always encoded, which is what
// encoding the UTF-8 form of a code point byte by byte gives.
void append_encoded(std::string& out, unsigned char c, EncodeSet set);

// Appends `in` to `out`, replacing every malformed UTF-8 sequence with U+FFFD the way a
// conforming decoder does (one replacement per maximal invalid subpart).
void append_utf8_sanitized(std::string& out, std::string_view in);
bool is_valid_utf8(std::string_view in);

inline bool is_ascii_alpha(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
inline bool is_ascii_digit(unsigned char c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_hex(unsigned char c) {
  return is_ascii_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}
inline unsigned char ascii_lower(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c | 0x20) : c;
}

enum class HostType : std::uint8_t { Domain, Opaque, Ipv4, Ipv6 };
struct ParsedHost {
  HostType type;
  std::string text;  // serialised form (IPv6 with brackets)
};

// The host parser. `input` is valid UTF-8. `not_special` selects opaque-host parsing.
std::optional<ParsedHost> parse_host(std::string_view input, bool not_special);

// UTS #46 ToASCII with CheckHyphens=false, CheckBidi=true, CheckJoiners=true,
// UseSTD3ASCIIRules=false, Transitional_Processing=false, VerifyDnsLength=false.
std::optional<std::string> idna_to_ascii(std::string_view utf8);
// Whether idna_to_ascii can run at all: false on Windows without the system's ICU.
bool idna_available();

}  // namespace quorin::url::detail
