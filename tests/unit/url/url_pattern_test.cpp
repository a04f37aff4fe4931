/*
 * Runs a URL pattern class against two tables of text. The first pairs a pattern with a parsed URL
 * and the expected verdict, one test instance per row. The second holds pattern texts that must be
 * refused at parse time. Rows use either an exact path or a path ending in a star, so together
 * they fix what the star covers and which parts of a URL must agree before the path counts.
 */
#include "url/pattern.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>

namespace {

using quorin::url::UrlPattern;

struct MatchCase {
  const char* pattern;
  const char* url;
  // Expected verdict for a URL that does parse; a URL the parser refuses fails the test instead of
  // counting as a mismatch.
  bool matches;
};

// GoogleTest finds this by argument-dependent lookup. Without it a failing row would be printed as
// raw bytes, mostly pointer values, instead of the two texts.
void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.pattern << " vs " << c.url; }

// Suite names carry "url" in lower case so that `ctest -R url` selects them.
class url_pattern_match : public testing::TestWithParam<MatchCase> {};

TEST_P(url_pattern_match, Decides) {
  const auto& c = GetParam();
  // The constructor throws on unsupported text, so a mistyped pattern in the table fails its row
  // rather than passing as a non-match.
  const UrlPattern pattern(c.pattern);
  const auto url = quorin::url::parse(c.url);
  // Must be fatal, because the next line dereferences the parsed URL.
  ASSERT_TRUE(url) << c.url;
  EXPECT_EQ(pattern.matches(*url), c.matches) << c.pattern << " vs " << c.url;
}

constexpr const char* kLogin = "https://erp.quorin.example/login";
constexpr const char* kAll = "https://erp.quorin.example/*";

INSTANTIATE_TEST_SUITE_P(
    Table, url_pattern_match,
    testing::Values(MatchCase{kLogin, "https://erp.quorin.example/login", true},
                    MatchCase{kLogin, "https://erp.quorin.example/login?next=/x#top", true},
                    MatchCase{kLogin, "https://ERP.quorin.example:443/login", true},
                    MatchCase{kLogin, "https://erp.quorin.example/login/", false},
                    MatchCase{kLogin, "https://erp.quorin.example/Login", false},
                    MatchCase{kLogin, "https://erp.quorin.example/login/x", false},
                    MatchCase{kLogin, "https://erp.quorin.example/loginx", false},
                    MatchCase{kLogin, "https://erp.quorin.example/", false},
                    MatchCase{kLogin, "https://erp.quorin.example/x/../login",
                              true},  // the parser resolves it first
                    MatchCase{kAll, "https://erp.quorin.example/", true},
                    MatchCase{kAll, "https://erp.quorin.example", true},
                    MatchCase{kAll, "https://erp.quorin.example/whatsapp/chat?x#y", true},
                    // Refused whatever the path: user info, another port, scheme or host.
                    MatchCase{kAll, "https://user@erp.quorin.example/", false},
                    MatchCase{kAll, "https://:pw@erp.quorin.example/", false},
                    MatchCase{kLogin, "https://user:pw@erp.quorin.example/login", false},
                    MatchCase{kAll, "https://erp.quorin.example:8443/", false},
                    MatchCase{kAll, "http://erp.quorin.example/", false},
                    MatchCase{kAll, "wss://erp.quorin.example/", false},
                    MatchCase{kAll, "https://erp.quorin.example.evil.test/", false},
                    MatchCase{kAll, "https://evil.test/erp.quorin.example/", false},
                    MatchCase{kAll, "blob:https://erp.quorin.example/0b6f", false},
                    MatchCase{kAll, "data:text/html,https://erp.quorin.example/", false},
                    MatchCase{"https://erp.quorin.example:8443/*", "https://erp.quorin.example:8443/a", true},
                    MatchCase{"https://erp.quorin.example:8443/*", "https://erp.quorin.example/a", false},
                    MatchCase{"https://erp.quorin.example/app/*", "https://erp.quorin.example/app/", true},
                    MatchCase{"https://erp.quorin.example/app/*", "https://erp.quorin.example/app", false}));

// Patterns must already be in canonical form: an upper-case host, an explicit ":443" or a ".."
// segment is refused here, although the same spelling in a URL is normalised and can match.
TEST(url_pattern_parse, RefusesTextOutsideTheSupportedShape) {
  for (const char* text :
       {"", "/login", "erp.quorin.example/login", "https://erp.quorin.example",  // no path
        "https://erp.quorin.example/log*", "https://erp.quorin.example/*/x", "https://*.quorin.example/",
        "https://erp.quorin.example/:id", "https://erp.quorin.example/(a|b)",
        "https://erp.quorin.example/{x}?", "https://erp.quorin.example/login?x",
        "https://erp.quorin.example/login#x", "https://u@erp.quorin.example/",
        "https://ERP.quorin.example/login",  // not canonical
        "https://erp.quorin.example:443/", "https://erp.quorin.example/a/../b", "data:text/plain,x",
        "file:///login", "quorin://erp.quorin.example/login"}) {
    EXPECT_FALSE(UrlPattern::parse(text)) << text;
  }
  // The two entry points report the same bad text differently: parse returns a false result, the
  // constructor throws.
  EXPECT_THROW(UrlPattern("https://erp.quorin.example/log*"), std::invalid_argument);
  EXPECT_NO_THROW(UrlPattern("https://erp.quorin.example/change-password"));
}

}  // namespace
