#include "main/window_policy.hpp"

#include "platform/download_name.hpp"

#include "support/fake_platform.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <tuple>
#include <string>
#include <vector>

namespace quorin {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct PolicyFixture : ::testing::Test {
  testing::FakeOpener opener;
  int releases = 0;
  std::chrono::steady_clock::time_point now{};
  MainWindowPolicy policy{opener, [this] { ++releases; }, [this] { return now; }};
};

struct NavigationCase {
  const char* target;
  bool allowed;
  const char* handed_off;  // null when nothing is opened outside
};

class NavigationTest : public PolicyFixture, public ::testing::WithParamInterface<NavigationCase> {};

TEST_P(NavigationTest, DecidesAndHandsOff) {
  const auto& c = GetParam();
  EXPECT_EQ(policy.allow_navigation(c.target, true), c.allowed);
  // Asking releases nothing: only a committed document does.
  EXPECT_EQ(releases, 0);
  if (c.handed_off) {
    EXPECT_THAT(opener.opened(), ElementsAre(c.handed_off));
  } else {
    EXPECT_THAT(opener.opened(), IsEmpty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    MainWindow, NavigationTest,
    ::testing::Values(
        NavigationCase{"https://erp.quorin.example/whatsapp", true, nullptr},
        NavigationCase{"https://ERP.quorin.example:443/whatsapp", true, nullptr},
        NavigationCase{"https://erp.quorin.example/login", true, nullptr},
        NavigationCase{"blob:https://erp.quorin.example/6f1c2d", true, nullptr},
        // Off the ERP origin: cancelled; only https and mailto without credentials go outside.
        NavigationCase{"https://other.example/page?q=1", false, "https://other.example/page?q=1"},
        NavigationCase{"mailto:sales@quorin.example?subject=hi", false, "mailto:sales@quorin.example?subject=hi"},
        NavigationCase{"https://erp.quorin.example:8443/", false, "https://erp.quorin.example:8443/"},
        NavigationCase{"http://other.example/", false, nullptr},
        NavigationCase{"http://erp.quorin.example/", false, nullptr},
        NavigationCase{"https://user@erp.quorin.example/", false, nullptr},
        NavigationCase{"https://:secret@erp.quorin.example/", false, nullptr},
        NavigationCase{"https://user:secret@other.example/", false, nullptr},
        NavigationCase{"data:text/html,<p>x</p>", false, nullptr},
        NavigationCase{"blob:https://other.example/6f1c2d", false, nullptr},
        NavigationCase{"about:blank", false, nullptr},
        NavigationCase{"file:///usr/share/quorin/web/index.html", false, nullptr},
        NavigationCase{"javascript:alert(1)", false, nullptr},
        NavigationCase{"not a url", false, nullptr}));

TEST_F(PolicyFixture, CommittedDocumentsOtherThanTheWhatsappPageRelease) {
  const std::vector<std::pair<const char*, bool>> cases = {
      // The WhatsApp page keeps the pane, however many trailing slashes; query and fragment
      // play no part.
      {"https://erp.quorin.example/whatsapp", false},
      {"https://erp.quorin.example/whatsapp/", false},
      {"https://erp.quorin.example/whatsapp//", false},
      {"https://erp.quorin.example/whatsapp?x=1#chat", false},
      // Every other document releases it, a non-ERP one included.
      {"https://erp.quorin.example/", true},
      {"https://erp.quorin.example/WhatsApp", true},
      {"https://erp.quorin.example/whatsapp/chat", true},
      {"https://erp.quorin.example/whatsappx", true},
      {"https://erp.quorin.example/login", true},
      {"blob:https://erp.quorin.example/6f1c2d", true},
      {"about:blank", true},
      {"", true},
  };
  for (const auto& [url, releases_pane] : cases) {
    releases = 0;
    policy.document_committed(url);
    EXPECT_EQ(releases, releases_pane ? 1 : 0) << url;
  }
  MainWindowPolicy bare(opener, {});
  bare.document_committed("https://erp.quorin.example/login");
}

TEST_F(PolicyFixture, ScriptedHandOffsAreThrottled) {
  // Without a gesture: one per interval, whichever frame asks and whatever the address; what
  // would not be opened anyway does not count.
  EXPECT_FALSE(policy.allow_navigation("http://other.example/0"));
  EXPECT_FALSE(policy.allow_navigation("https://other.example/1"));
  EXPECT_FALSE(policy.allow_navigation("https://other.example/2"));
  EXPECT_EQ(policy.new_window("mailto:a@b.example"), NewWindowDecision::deny);
  now += MainWindowPolicy::scripted_hand_off_interval - std::chrono::milliseconds(1);
  EXPECT_FALSE(policy.allow_navigation("https://other.example/3"));
  // A user's gesture always goes through, and does not count.
  EXPECT_FALSE(policy.allow_navigation("https://other.example/clicked", true));
  now += std::chrono::milliseconds(1);
  EXPECT_FALSE(policy.allow_navigation("https://other.example/4"));
  EXPECT_THAT(opener.opened(),
              ElementsAre("https://other.example/1", "https://other.example/clicked", "https://other.example/4"));
}

TEST_F(PolicyFixture, HandOffSendsTheSerialisedUrl) {
  // The parsed form goes out, not the page's spelling.
  EXPECT_FALSE(policy.allow_navigation("HTTPS://Other.Example/a b", true));
  EXPECT_THAT(opener.opened(), ElementsAre("https://other.example/a%20b"));
}

struct NewWindowCase {
  const char* target;
  NewWindowDecision decision;
  const char* handed_off;
};

class NewWindowTest : public PolicyFixture, public ::testing::WithParamInterface<NewWindowCase> {};

TEST_P(NewWindowTest, DecidesAndHandsOff) {
  const auto& c = GetParam();
  EXPECT_EQ(policy.new_window(c.target, true), c.decision);
  EXPECT_EQ(releases, 0);
  if (c.handed_off) {
    EXPECT_THAT(opener.opened(), ElementsAre(c.handed_off));
  } else {
    EXPECT_THAT(opener.opened(), IsEmpty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    MainWindow, NewWindowTest,
    ::testing::Values(
        NewWindowCase{"https://erp.quorin.example/report?id=7", NewWindowDecision::open_window, nullptr},
        NewWindowCase{"https://erp.quorin.example/whatsapp", NewWindowDecision::open_window, nullptr},
        NewWindowCase{"about:blank", NewWindowDecision::deny, nullptr},
        NewWindowCase{"", NewWindowDecision::deny, nullptr},
        NewWindowCase{"https://other.example/", NewWindowDecision::deny, "https://other.example/"},
        NewWindowCase{"mailto:a@b.example", NewWindowDecision::deny, "mailto:a@b.example"},
        NewWindowCase{"http://other.example/", NewWindowDecision::deny, nullptr},
        NewWindowCase{"https://u:p@other.example/", NewWindowDecision::deny, nullptr}));

TEST_F(PolicyFixture, DownloadsOnlyFromErpUrls) {
  const std::vector<std::pair<const char*, bool>> cases = {
      {"https://erp.quorin.example/files/report.csv", true},
      {"blob:https://erp.quorin.example/0b6c7e4e-2b51-4c1e-9a0c-7d5b1f0e2a11", true},
      {"data:text/plain,hello", false},
      {"https://other.example/files/report.csv", false},
      {"blob:https://other.example/0b6c7e4e", false},
      {"http://erp.quorin.example/files/report.csv", false},
      {"https://user@erp.quorin.example/files/report.csv", false},
      {"", false},
  };
  for (const auto& [source, allowed] : cases) EXPECT_EQ(policy.allow_download(source), allowed) << source;
  // A refused download is silent: nothing goes to the default handler.
  EXPECT_THAT(opener.opened(), IsEmpty());
}

TEST(DownloadNames, NumberedBeforeTheExtension) {
  const std::vector<std::tuple<const char*, unsigned, const char*>> cases = {
      {"report.csv", 0, "report.csv"},
      {"report.csv", 1, "report (1).csv"},
      {"report.csv", 12, "report (12).csv"},
      {"README", 2, "README (2)"},
      {".profile", 1, ".profile (1)"},
      {"archive.tar.gz", 1, "archive (1).tar.gz"},
      {"my.report.v2.pdf", 1, "my.report.v2 (1).pdf"},
      {"报价单.xlsx", 1, "报价单 (1).xlsx"},
  };
  for (const auto& [name, n, expected] : cases) EXPECT_EQ(platform::numbered_download_name(name, n), expected);
}

TEST(ExternalHandOff, OnlyHttpsAndMailtoWithoutCredentials) {
  const std::vector<std::pair<const char*, bool>> cases = {
      {"https://other.example/", true},   {"mailto:a@b.example", true},
      {"http://other.example/", false},   {"ftp://other.example/", false},
      {"tel:+8612345", false},            {"https://u@other.example/", false},
      {"https://:p@other.example/", false}, {"file:///etc/passwd", false},
  };
  for (const auto& [text, opened] : cases) {
    testing::FakeOpener opener;
    const auto parsed = url::parse(text);
    ASSERT_TRUE(parsed) << text;
    external_hand_off(*parsed, opener);
    EXPECT_EQ(opener.opened().size(), opened ? 1u : 0u) << text;
  }
}

}  // namespace
}  // namespace quorin
