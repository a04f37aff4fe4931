#include "saved_logins/email.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quorin::saved_logins {
namespace {

struct Case {
  std::string raw;
  std::optional<std::string> normalised;  // empty: rejected
};

std::string repeat(char c, std::size_t n) { return std::string(n, c); }
// A valid address of exactly `bytes` bytes.
std::string address_of_length(std::size_t bytes) { return repeat('a', bytes - 6) + "@b.com"; }

TEST(NormaliseEmail, TrimsUnicodeWhiteSpaceAndLowerCasesAsciiOnly) {
  const std::vector<Case> cases = {
      {"  Foo.Bar@Example.COM\u3000", "foo.bar@example.com"},  // ideographic space
      {"\u00a0a@b.c\t\n\v\f\r", "a@b.c"},                      // no-break space, ASCII controls
      {"\u0085\u1680\u2000\u200a\u2028\u2029\u202f\u205fa@b.c\u3000 ", "a@b.c"},
      {"A_B+C@B.C", "a_b+c@b.c"},
      {"a@.b", "a@.b"},    // a domain of a dot and a letter passes
      {"a@b.", "a@b."},    // so does one ending with a dot
      {"a@b.c\u3000\u00a0 \u3000", "a@b.c"},
      {address_of_length(254), address_of_length(254)},
      {" \u3000" + address_of_length(254) + "\u3000", address_of_length(254)},  // length counted after trimming
  };
  for (const auto& c : cases) EXPECT_EQ(normalise_email(c.raw), c.normalised) << c.raw;
}

TEST(NormaliseEmail, RejectsEachInvalidClass) {
  const std::vector<std::string> rejected = {
      "",
      " \u3000 ",
      address_of_length(255),
      "ab.example.com",        // no at sign
      "@example.com",          // at sign first
      "a@",                    // empty domain
      "a@examplecom",          // no dot after the at sign
      "a@b@example.com",       // second at sign
      "a@b.c@",                //
      "a b@example.com",       // space inside
      "a\tb@example.com",      // tab inside
      std::string("a\0b@example.com", 15),
      "a\x01@example.com",
      "a\x1f@example.com",
      "a\x7f@example.com",     // DEL
      "j\u00fcrgen@example.com",  // non-ASCII letter
      "a@b.c\u200b",           // zero-width space has no White_Space property
      "\ufeffa@b.c",           // nor has the byte-order mark
      "a@b.c\u3000x",          // ideographic space inside is not trimmed
      "\xff" "a@b.c",          // malformed UTF-8
      "a@b.c\xe3\x80",         // truncated ideographic space at the end
      "\xc3\x9c@b.c",          // non-ASCII capital: not lower-cased, so still rejected
  };
  for (const auto& raw : rejected) EXPECT_EQ(normalise_email(raw), std::nullopt) << raw;
}

TEST(PasswordAcceptable, ByteAndNulRules) {
  EXPECT_TRUE(password_acceptable("x"));
  EXPECT_TRUE(password_acceptable(repeat('p', 4096)));
  EXPECT_TRUE(password_acceptable("  spaced  "));
  EXPECT_TRUE(password_acceptable(repeat('p', 4093) + "\u4e2d"));  // 4096 bytes, multi-byte last
  EXPECT_FALSE(password_acceptable(repeat('p', 4094) + "\u4e2d"));  // 4097 bytes
  EXPECT_FALSE(password_acceptable(repeat('p', 4097)));
  EXPECT_FALSE(password_acceptable(""));
  EXPECT_FALSE(password_acceptable(std::string("a\0b", 3)));
  EXPECT_FALSE(password_acceptable(std::string(1, '\0')));
}

}  // namespace
}  // namespace quorin::saved_logins
