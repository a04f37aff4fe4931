#include "saved_logins/email.hpp"

#include <algorithm>
#include <array>

namespace quorin::saved_logins {

namespace {

// Every code point with the Unicode White_Space property (PropList.txt).
constexpr std::array<char32_t, 25> white_space = {
    0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x0085, 0x00A0, 0x1680,
    0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
    0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000,
};

bool is_white_space(char32_t c) { return std::find(white_space.begin(), white_space.end(), c) != white_space.end(); }

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Length of the UTF-8 sequence starting at `text[at]` and its code point; 0 when malformed.
std::size_t decode_at(std::string_view text, std::size_t at, char32_t& out) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length;
  char32_t value;
  if (lead < 0x80) {
    out = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[at + i]);
    if (!is_continuation(byte)) return 0;
    value = (value << 6) | (byte & 0x3F);
  }
  out = value;
  return length;
}

// Strips white space from the front; stops at anything it cannot decode, which the later
// ASCII-only rule rejects anyway.
std::string_view trim_front(std::string_view text) {
  while (!text.empty()) {
    char32_t c;
    const std::size_t length = decode_at(text, 0, c);
    if (length == 0 || !is_white_space(c)) break;
    text.remove_prefix(length);
  }
  return text;
}

std::string_view trim_back(std::string_view text) {
  while (!text.empty()) {
    // White space is at most three bytes long in UTF-8; find the start of the last sequence.
    std::size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 && is_continuation(static_cast<unsigned char>(text[start])))
      --start;
    char32_t c;
    const std::size_t length = decode_at(text, start, c);
    if (length == 0 || start + length != text.size() || !is_white_space(c)) break;
    text.remove_suffix(length);
  }
  return text;
}

bool forbidden_byte(unsigned char byte) {
  return byte >= 0x80      // non-ASCII
         || byte <= 0x20   // controls and space
         || byte == 0x7F;  // DEL
}

}  // namespace

std::optional<std::string> normalise_email(std::string_view raw) {
  std::string email(trim_back(trim_front(raw)));
  for (char& c : email)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');

  if (email.size() > max_email_bytes) return std::nullopt;
  if (std::any_of(email.begin(), email.end(), [](char c) { return forbidden_byte(static_cast<unsigned char>(c)); }))
    return std::nullopt;
  const std::size_t at = email.find('@');
  if (at == std::string::npos || at == 0) return std::nullopt;
  const std::string_view domain = std::string_view(email).substr(at + 1);
  if (domain.empty() || domain.find('.') == std::string_view::npos || domain.find('@') != std::string_view::npos)
    return std::nullopt;
  return email;
}

bool password_acceptable(std::string_view password) {
  return !password.empty() && password.size() <= max_password_bytes && password.find('\0') == std::string_view::npos;
}

}  // namespace quorin::saved_logins
