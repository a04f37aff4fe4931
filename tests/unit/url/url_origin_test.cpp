#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "url/internal.hpp"
#include "url/url.hpp"

namespace {

struct OriginCase {
  const char* input;
  const char* origin;
};

void PrintTo(const OriginCase& c, std::ostream* os) { *os << c.input; }

// Suite names carry "url" in lower case so that `ctest -R url` selects them.
class url_origin : public testing::TestWithParam<OriginCase> {};

TEST_P(url_origin, Serialises) {
  const auto url = quorin::url::parse(GetParam().input);
  ASSERT_TRUE(url) << GetParam().input;
  EXPECT_EQ(url->origin(), GetParam().origin) << GetParam().input;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, url_origin,
    testing::Values(OriginCase{"https://erp.quorin.example/whatsapp?x#y", "https://erp.quorin.example"},
                    OriginCase{"https://erp.quorin.example:443/", "https://erp.quorin.example"},
                    OriginCase{"https://erp.quorin.example:8443/", "https://erp.quorin.example:8443"},
                    OriginCase{"http://erp.quorin.example:80/", "http://erp.quorin.example"},
                    OriginCase{"HTTPS://ERP.Quorin.Example/", "https://erp.quorin.example"},
                    OriginCase{"https://user:pw@erp.quorin.example/", "https://erp.quorin.example"},
                    OriginCase{"https://[::1]:8080/", "https://[::1]:8080"},
                    OriginCase{"https://[0:0:0:0:0:0:0:1]/", "https://[::1]"},
                    OriginCase{"blob:https://erp.quorin.example/0b6f-41", "https://erp.quorin.example"},
                    OriginCase{"blob:https://erp.quorin.example:8443/0b6f",
                               "https://erp.quorin.example:8443"},
                    OriginCase{"blob:data:text/plain,hi", "null"},
                    OriginCase{"blob:ftp://erp.quorin.example/x", "null"},
                    OriginCase{"blob:not-a-url", "null"}, OriginCase{"data:text/html,<p>hi", "null"},
                    OriginCase{"about:blank", "null"}, OriginCase{"javascript:alert(1)", "null"},
                    OriginCase{"file:///C:/x", "null"}, OriginCase{"quorin://erp.quorin.example/", "null"}));

TEST(url_accessors, PortAndUserInfo) {
  const auto url = quorin::url::parse("https://a:b@erp.quorin.example:8443/p");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->port(), "8443");
  EXPECT_EQ(url->port_number(), 8443);
  EXPECT_EQ(url->username(), "a");
  EXPECT_EQ(url->password(), "b");
  EXPECT_EQ(url->scheme(), "https");
  EXPECT_EQ(url->protocol(), "https:");

  const auto def = quorin::url::parse("https://erp.quorin.example:443/p");
  ASSERT_TRUE(def);
  EXPECT_EQ(def->port(), "");
  EXPECT_FALSE(def->port_number());
}

TEST(url_parse, PortRange) {
  const auto highest = quorin::url::parse("https://erp.quorin.example:65535/");
  ASSERT_TRUE(highest);
  EXPECT_EQ(highest->port_number(), 65535);
  EXPECT_EQ(highest->origin(), "https://erp.quorin.example:65535");
  EXPECT_FALSE(quorin::url::parse("https://erp.quorin.example:65536/"));
  EXPECT_FALSE(quorin::url::parse("https://erp.quorin.example:4294967297/"));  // wraps to 1 in 32 bits
}

TEST(url_parse, MalformedUtf8IsReadAsReplacementCharacter) {
  // A lone continuation byte, a truncated sequence and an overlong encoding.
  const auto url = quorin::url::parse("https://erp.quorin.example/\x80\xE2\x82/\xC0\xAF?\xFF#\xED\xA0\x80");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->pathname(), "/%EF%BF%BD%EF%BF%BD/%EF%BF%BD%EF%BF%BD");
  EXPECT_EQ(url->search(), "?%EF%BF%BD");
  EXPECT_EQ(url->hash(), "#%EF%BF%BD%EF%BF%BD%EF%BF%BD");
  EXPECT_FALSE(quorin::url::parse("https://\xFF/"));
}

// Host processing where URL hosts and IDNA2008-only processors disagree.
TEST(url_parse, InternationalHosts) {
  // Windows without its system ICU (Wine) has no IDNA processor; such hosts then do not parse.
  if (!quorin::url::detail::idna_available()) GTEST_SKIP() << "no IDNA processor (system ICU) here";
  const std::string long_label = "\xC3\xBC" + std::string(70, 'a');
  const struct {
    std::string input;
    const char* hostname;  // nullptr: must fail
  } cases[] = {
      {"https://fa\xC3\x9F.de/", "xn--fa-hia.de"},        // nontransitional: sharp s is kept
      {"https://\xF0\x9F\x92\xA9.la/", "xn--ls8h.la"},    // symbols are valid host labels
      {"https://ab--c\xC3\xBC.de/", "xn--ab--c-ova.de"},  // hyphens are not checked
      {"https://-\xC3\xBC.com/", "xn----eha.com"},
      {"https://\xD7\x90\xD7\x91.1a/", nullptr},  // bidi rule over every label
      {"https://a\xE2\x80\x8D"
       "b.com/",
       nullptr},                            // joiner outside its context
      {"https://xn--a.com/", "xn--a.com"},  // ASCII hosts are only lower-cased
  };
  for (const auto& c : cases) {
    const auto url = quorin::url::parse(c.input);
    if (c.hostname) {
      ASSERT_TRUE(url) << c.input;
      EXPECT_EQ(url->hostname(), c.hostname);
    } else {
      EXPECT_FALSE(url) << c.input;
    }
  }
  // No DNS length limit: a label longer than 63 is kept.
  const auto url = quorin::url::parse("https://" + long_label + ".com/");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->hostname().find('.'), 4 + 70 + 4u) << url->hostname();
}

TEST(url_parse, BaseAsText) {
  const auto url = quorin::url::parse("../x?q", std::string_view("https://erp.quorin.example/a/b/c"));
  ASSERT_TRUE(url);
  EXPECT_EQ(url->href(), "https://erp.quorin.example/a/x?q");
  EXPECT_FALSE(quorin::url::parse("x", std::string_view("not a url")));
}

}  // namespace
