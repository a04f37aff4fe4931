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

TEST_F(PolicyFixture, ScriptedHandOffsStopAfterThreePerDocument) {
  const auto scripted = [&](int i) {
    now += MainWindowPolicy::scripted_hand_off_interval;
    return policy.allow_navigation("https://other.example/" + std::to_string(i));
  };
  for (int i = 1; i <= 5; ++i) EXPECT_FALSE(scripted(i));
  EXPECT_EQ(opener.opened().size(), 3u);
  // Neither refused nor unopenable requests lift the cap, nor does time.
  now += std::chrono::hours(1);
  EXPECT_EQ(policy.new_window("https://other.example/w"), NewWindowDecision::deny);
  EXPECT_EQ(opener.opened().size(), 3u);
  // A gesture always goes through and starts a new count.
  EXPECT_FALSE(policy.allow_navigation("https://other.example/clicked", true));
  for (int i = 6; i <= 9; ++i) EXPECT_FALSE(scripted(i));
  EXPECT_EQ(opener.opened().size(), 7u);
  // So does a new document.
  policy.document_committed("https://erp.quorin.example/");
  for (int i = 10; i <= 13; ++i) EXPECT_FALSE(scripted(i));
  EXPECT_THAT(opener.opened(),
              ElementsAre("https://other.example/1", "https://other.example/2", "https://other.example/3",
                          "https://other.example/clicked", "https://other.example/6", "https://other.example/7",
                          "https://other.example/8", "https://other.example/10", "https://other.example/11",
                          "https://other.example/12"));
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

TEST(DownloadNames, LongNamesAreCutAtACharacterAndKeepTheirExtension) {
  const std::string han = "报";  // three bytes
  const std::string long_han = [&] {
    std::string s;
    for (int i = 0; i < 84; ++i) s += han;
    return s;
  }();  // 252 bytes
  struct Case {
    std::string name;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"short.txt", "short.txt"},
      {std::string(237, 'a'), std::string(237, 'a')},
      {std::string(238, 'a'), std::string(237, 'a')},
      {long_han + ".pdf", long_han.substr(0, 77 * 3) + ".pdf"},  // 231 of 233 bytes: no half character
      {long_han + ".tar.gz", long_han.substr(0, 76 * 3) + ".tar.gz"},
      {std::string(300, 'b') + ".tar.gz", std::string(230, 'b') + ".tar.gz"},
      {"x." + std::string(300, 'e'), "x." + std::string(235, 'e')},  // no room for a stem: cut whole
  };
  for (const auto& c : cases) {
    const auto fitted = platform::fitted_download_name(c.name);
    EXPECT_EQ(fitted, c.expected) << c.name;
    // The engine's temporary name of the last candidate still fits a file name.
    EXPECT_LE(platform::numbered_download_name(fitted, 9999).size() + std::string_view(".wkdownload").size(), 255u);
  }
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
