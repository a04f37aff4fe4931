/*
 * Turns the host text of a URL into one normal form and supplies the percent-encoding and UTF-8
 * helpers that this needs. A bracketed host goes to the IPv6 parser, and a host of a non-special
 * URL is only checked and encoded. Other hosts are percent-decoded, lower-cased or mapped through
 * IDNA, checked for forbidden characters, and read as IPv4 when their last label is a number. A
 * bad host gives an empty optional. The code keeps no state beyond constant tables.
 */
#include <array>
#include <cstdint>
#include <utility>

#include "url/internal.hpp"

namespace quorin::url::detail {

namespace {

// One bit per encode set, per ASCII byte; bytes >= 0x80 are in every set.
constexpr std::uint8_t bit(EncodeSet s) { return static_cast<std::uint8_t>(1u << static_cast<unsigned>(s)); }

constexpr std::array<std::uint8_t, 128> make_table() {
  std::array<std::uint8_t, 128> t{};
  // Covers bits 0 to 6, so an encode set with a higher enumerator would not encode control
  // characters, and one above 7 would not fit the 8-bit cells.
  const std::uint8_t all = 0x7f;
  for (int c = 0; c < 0x20; ++c) t[c] = all;
  t[0x7f] = all;
  auto add = [&](std::string_view chars, std::uint8_t mask) {
    for (char c : chars) t[static_cast<unsigned char>(c)] |= mask;
  };
  const std::uint8_t frag_up = bit(EncodeSet::Fragment);
  const std::uint8_t query_up =
      static_cast<std::uint8_t>(bit(EncodeSet::Query) | bit(EncodeSet::SpecialQuery) | bit(EncodeSet::Path) |
                                bit(EncodeSet::Userinfo) | bit(EncodeSet::Component));
  const std::uint8_t path_up =
      static_cast<std::uint8_t>(bit(EncodeSet::Path) | bit(EncodeSet::Userinfo) | bit(EncodeSet::Component));
  const std::uint8_t userinfo_up =
      static_cast<std::uint8_t>(bit(EncodeSet::Userinfo) | bit(EncodeSet::Component));
  // Masks are OR-ed, so a character may appear in several calls: '"' gets the fragment bit here
  // and the query and path bits from the next call. '?' gets no query bit and so stays literal in
  // a query.
  add(" \"<>`", frag_up);
  add(" \"#<>", query_up);
  add("'", bit(EncodeSet::SpecialQuery));
  add("?^`{}", path_up);
  add("/:;=@[\\]|", userinfo_up);  // '^' is already in via the path set
  add("$%&+,", bit(EncodeSet::Component));
  return t;
}
constexpr auto kEncodeTable = make_table();

constexpr char kHex[] = "0123456789ABCDEF";

// The caller must have checked is_ascii_hex; other input gives a meaningless number. Setting bit
// 0x20 folds case: 'F' (0x46) becomes 'f' (0x66), which gives 15.
int hex_value(unsigned char c) {
  if (is_ascii_digit(c)) return c - '0';
  return (c | 0x20) - 'a' + 10;
}

// Length of the valid UTF-8 sequence at in[i], or 0 with `bad` = bytes of the maximal invalid subpart.
std::size_t utf8_sequence(std::string_view in, std::size_t i, std::size_t& bad) {
  const auto b0 = static_cast<unsigned char>(in[i]);
  // Starts at 1 so that a caller skipping `bad` bytes moves forward even when the lead byte itself
  // is invalid.
  bad = 1;
  if (b0 < 0x80) return 1;
  std::size_t need;
  // These bounds apply to the second byte. The narrowed ones refuse overlong forms (after E0 and
  // F0), surrogates (after ED) and values above U+10FFFF (after F4).
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (i + k >= in.size()) return 0;
    const auto b = static_cast<unsigned char>(in[i + k]);
    if (b < lo || b > hi) return 0;
    lo = 0x80;
    hi = 0xBF;
    // Counts the bytes accepted so far. For E2 82 41, the 82 raises it to 2 and the 41 fails, so a
    // caller resumes at 41 and keeps that letter.
    bad = k + 1;
  }
  return need + 1;
}

bool is_forbidden_host(unsigned char c) {
  switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}
bool is_forbidden_domain(unsigned char c) {
  // '%' is refused because decoding runs only once: "%2541" becomes "%41", which must not pass as
  // a domain with an escape left in it.
  return is_forbidden_host(c) || c <= 0x1f || c == '%' || c == 0x7f;
}

std::string percent_decode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    const auto c = static_cast<unsigned char>(in[i]);
    // A '%' without two hex digits after it is copied as it stands.
    if (c == '%' && i + 2 < in.size() && is_ascii_hex(static_cast<unsigned char>(in[i + 1])) &&
        is_ascii_hex(static_cast<unsigned char>(in[i + 2]))) {
      out.push_back(static_cast<char>(hex_value(static_cast<unsigned char>(in[i + 1])) * 16 +
                                      hex_value(static_cast<unsigned char>(in[i + 2]))));
      i += 2;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

// Parses one IPv4 part. Returns false on failure; values beyond 2^32 saturate (they fail later).
bool parse_ipv4_number(std::string_view s, std::uint64_t& out) {
  if (s.empty()) return false;
  unsigned radix = 10;
  // The prefix may be all there is: "0x" leaves no digits and yields 0. A lone "0" stays decimal,
  // while "08" is octal and fails on the 8.
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    radix = 16;
  } else if (s.size() >= 2 && s[0] == '0') {
    s.remove_prefix(1);
    radix = 8;
  }
  out = 0;
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    unsigned d;
    if (radix == 16 && is_ascii_hex(c))
      d = static_cast<unsigned>(hex_value(c));
    else if (radix != 16 && is_ascii_digit(c) && static_cast<unsigned>(c - '0') < radix)
      d = static_cast<unsigned>(c - '0');
    else
      return false;
    out = out * radix + d;
    // Capping at 2^40 keeps the next multiplication by 16 inside 64 bits, and is still above the
    // largest limit parse_ipv4 allows, 2^32.
    if (out > (std::uint64_t{1} << 40)) out = std::uint64_t{1} << 40;
  }
  return true;
}

bool ends_in_a_number(std::string_view s) {
  if (!s.empty() && s.back() == '.') s.remove_suffix(1);  // a single trailing empty label is ignored
  const auto dot = s.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? s : s.substr(dot + 1);
  if (last.empty()) return false;
  bool digits = true;
  for (char c : last) digits = digits && is_ascii_digit(static_cast<unsigned char>(c));
  // Digits alone are enough, even when invalid as a number: "a.09" is then refused by parse_ipv4
  // instead of passing as a domain.
  if (digits) return true;
  std::uint64_t ignored;
  return parse_ipv4_number(last, ignored);
}

std::optional<std::string> parse_ipv4(std::string_view s) {
  std::array<std::uint64_t, 4> nums{};
  std::size_t count = 0;
  if (!s.empty() && s.back() == '.') s.remove_suffix(1);  // the empty last part is dropped
  std::size_t start = 0;
  while (true) {
    const auto dot = s.find('.', start);
    const std::string_view part =
        s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // Must come before the parse, which would otherwise write a fifth part past the end of `nums`.
    if (count == 4) return std::nullopt;
    if (!parse_ipv4_number(part, nums[count])) return std::nullopt;
    ++count;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  for (std::size_t i = 0; i + 1 < count; ++i)
    if (nums[i] > 255) return std::nullopt;
  // The last part fills all bytes the earlier ones leave. "1.2.772" has three parts, so the limit
  // is 2^16, and 772 (3 * 256 + 4) gives 1.2.3.4.
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - count));
  if (nums[count - 1] >= limit) return std::nullopt;
  std::uint64_t addr = nums[count - 1];
  for (std::size_t i = 0; i + 1 < count; ++i) addr += nums[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((addr >> shift) & 0xff);
    if (shift) out.push_back('.');
  }
  return out;
}

std::optional<std::string> parse_ipv6(std::string_view in) {
  std::array<std::uint16_t, 8> pieces{};
  int piece = 0;
  // Index of the first piece after "::", or -1 while none has been seen.
  int compress = -1;
  std::size_t p = 0;
  const std::size_t n = in.size();
  // Returns -1 past the end, which keeps the end apart from a NUL byte in the input.
  auto ch = [&](std::size_t i) -> int { return i < n ? static_cast<unsigned char>(in[i]) : -1; };

  if (ch(p) == ':') {
    if (ch(p + 1) != ':') return std::nullopt;
    p += 2;
    compress = ++piece;
  }
  while (ch(p) != -1) {
    if (piece == 8) return std::nullopt;
    if (ch(p) == ':') {
      if (compress != -1) return std::nullopt;
      ++p;
      // The "::" itself uses up one piece, which stays zero, so it stands for at least one zero
      // piece.
      compress = ++piece;
      continue;
    }
    unsigned value = 0, length = 0;
    while (length < 4 && ch(p) != -1 && is_ascii_hex(static_cast<unsigned char>(ch(p)))) {
      value = value * 16 + static_cast<unsigned>(hex_value(static_cast<unsigned char>(ch(p))));
      ++p;
      ++length;
    }
    if (ch(p) == '.') {
      if (length == 0) return std::nullopt;
      // The digits just read as hex were the first decimal part, so step back and read them again.
      // The dotted form fills two pieces, hence the bound of 6.
      p -= length;
      if (piece > 6) return std::nullopt;
      int seen = 0;
      while (ch(p) != -1) {
        int v4 = -1;
        if (seen > 0) {
          if (ch(p) == '.' && seen < 4)
            ++p;
          else
            return std::nullopt;
        }
        if (ch(p) == -1 || !is_ascii_digit(static_cast<unsigned char>(ch(p)))) return std::nullopt;
        while (ch(p) != -1 && is_ascii_digit(static_cast<unsigned char>(ch(p)))) {
          const int d = ch(p) - '0';
          if (v4 == -1)
            v4 = d;
          else if (v4 == 0)
            return std::nullopt;
          else
            v4 = v4 * 10 + d;
          if (v4 > 255) return std::nullopt;
          ++p;
        }
        // Two decimal parts share a piece: 1 then 2 gives 1 * 256 + 2, or 0x0102.
        pieces[piece] = static_cast<std::uint16_t>(pieces[piece] * 0x100 + v4);
        ++seen;
        if (seen == 2 || seen == 4) ++piece;
      }
      if (seen != 4) return std::nullopt;
      break;
    } else if (ch(p) == ':') {
      ++p;
      // Refuses a single trailing colon; in "1::" the second colon is still ahead, and the next
      // round handles it.
      if (ch(p) == -1) return std::nullopt;
    } else if (ch(p) != -1) {
      return std::nullopt;
    }
    pieces[piece] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  if (compress != -1) {
    // Moves the pieces after "::" to the end, last one first. For "1::2", compress is 2 and piece
    // is 3, so one swap takes the 2 from index 2 to index 7 and leaves zeros between.
    int swaps = piece - compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(pieces[piece], pieces[compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }

  // Serialise: the first longest run of two or more zero pieces becomes "::".
  int best = -1, best_len = 1;
  for (int i = 0; i < 8;) {
    if (pieces[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && pieces[j] == 0) ++j;
    if (j - i > best_len) {
      best = i;
      best_len = j - i;
    }
    i = j;
  }
  std::string out = "[";
  bool ignore0 = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore0 && pieces[i] == 0) continue;
    ignore0 = false;
    if (best == i) {
      // After an earlier piece one colon is already written, so one more completes the "::".
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    char buf[5];
    int len = 0;
    unsigned v = pieces[i];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned d = (v >> shift) & 0xf;
      // The shift == 0 case makes a zero piece print as "0"; other leading zeros are dropped, so
      // 0x0db8 prints as "db8".
      if (d || started || shift == 0) {
        buf[len++] = kHex[d] | 0x20;  // lower case
        started = true;
      }
    }
    out.append(buf, static_cast<std::size_t>(len));
    if (i != 7) out.push_back(':');
  }
  out.push_back(']');
  return out;
}

}  // namespace

bool in_encode_set(unsigned char c, EncodeSet set) {
  // Has to come first, as the table holds only 128 entries.
  if (c >= 0x80) return true;
  return (kEncodeTable[c] & bit(set)) != 0;
}

void append_encoded(std::string& out, unsigned char c, EncodeSet set) {
  if (!in_encode_set(c, set)) {
    out.push_back(static_cast<char>(c));
    return;
  }
  out.push_back('%');
  out.push_back(kHex[c >> 4]);
  out.push_back(kHex[c & 0xf]);
}

bool is_valid_utf8(std::string_view in) {
  for (std::size_t i = 0; i < in.size();) {
    if (static_cast<unsigned char>(in[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t bad;
    const std::size_t len = utf8_sequence(in, i, bad);
    if (!len) return false;
    i += len;
  }
  return true;
}

void append_utf8_sanitized(std::string& out, std::string_view in) {
  for (std::size_t i = 0; i < in.size();) {
    std::size_t bad;
    const std::size_t len = utf8_sequence(in, i, bad);
    if (len) {
      out.append(in.substr(i, len));
      i += len;
    } else {
      // Writes U+FFFD once for each invalid subpart, not once for each byte.
      out += "\xEF\xBF\xBD";
      i += bad;
    }
  }
}

std::optional<ParsedHost> parse_host(std::string_view input, bool not_special) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return std::nullopt;
    auto v6 = parse_ipv6(input.substr(1, input.size() - 2));
    if (!v6) return std::nullopt;
    return ParsedHost{HostType::Ipv6, std::move(*v6)};
  }
  if (not_special) {
    std::string out;
    out.reserve(input.size());
    for (char c : input) {
      if (is_forbidden_host(static_cast<unsigned char>(c))) return std::nullopt;
      // '%' is neither forbidden nor encoded here, so existing escapes stay as written. An empty
      // input gives an empty opaque host, whereas the path below refuses an empty domain.
      append_encoded(out, static_cast<unsigned char>(c), EncodeSet::C0Control);
    }
    return ParsedHost{HostType::Opaque, std::move(out)};
  }

  std::string decoded = percent_decode(input);
  bool ascii = true;
  for (char c : decoded) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  std::string domain;
  if (ascii) {
    // All-ASCII domains skip IDNA processing, "xn--" labels included: lower-casing is all it does.
    domain = std::move(decoded);
    for (char& c : domain) c = static_cast<char>(ascii_lower(static_cast<unsigned char>(c)));
  } else {
    std::string utf8;
    if (is_valid_utf8(decoded)) {
      utf8 = std::move(decoded);
    } else {
      utf8.reserve(decoded.size() + 8);
      append_utf8_sanitized(utf8, decoded);
    }
    auto mapped = idna_to_ascii(utf8);
    if (!mapped || mapped->empty()) return std::nullopt;
    domain = std::move(*mapped);
  }
  if (domain.empty()) return std::nullopt;
  // Runs on the decoded and mapped text, so a delimiter hidden as "%2F" is caught too.
  for (char c : domain)
    if (is_forbidden_domain(static_cast<unsigned char>(c))) return std::nullopt;
  if (ends_in_a_number(domain)) {
    auto v4 = parse_ipv4(domain);
    if (!v4) return std::nullopt;
    return ParsedHost{HostType::Ipv4, std::move(*v4)};
  }
  return ParsedHost{HostType::Domain, std::move(domain)};
}

}  // namespace quorin::url::detail
