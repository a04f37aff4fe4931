// The toolkit-free parts of the shell's defaults: zoom steps, spell-checking languages, the
// error page.
#include "platform/gtk/error_page_html.hpp"
#include "platform/gtk/spell_languages.hpp"
#include "platform/gtk/zoom_steps.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

namespace quorin::platform::gtk {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(ZoomSteps, GoStepByStepAndStopAtTheEnds) {
  struct Case {
    double level, in, out;
  } cases[] = {
      {1.0, 1.1, 0.9},   {1.1, 1.25, 1.0},  {0.25, 1.0 / 3, 0.25},
      {5.0, 5.0, 4.0},   {1.05, 1.1, 1.0},  // between steps: the nearest step in that direction
      {1.1f, 1.25, 1.0},                    // a level read back as a float is still on its step
      {9.0, 5.0, 5.0},   {0.1, 0.25, 0.25},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(zoom_in(c.level), c.in) << c.level;
    EXPECT_DOUBLE_EQ(zoom_out(c.level), c.out) << c.level;
  }
}

// Everything from "." or "@" on is cut and duplicates are then merged, so "zh_CN.UTF-8" and
// "zh_CN" give one entry. "C" and "POSIX" name no language and are dropped.
TEST(SpellLanguages, DesktopLanguagesWithoutEncodingThenEnglish) {
  EXPECT_THAT(spell_checking_languages({"zh_CN.UTF-8", "zh_CN", "zh", "de_DE@euro", "C"}),
              ElementsAre("zh_CN", "zh", "de_DE", "en_US"));
  // en_US is added only when absent; here it keeps its first place and is not repeated.
  EXPECT_THAT(spell_checking_languages({"en_US.UTF-8", "en_US", "en", "C"}), ElementsAre("en_US", "en"));
  EXPECT_THAT(spell_checking_languages({"C", "POSIX"}), ElementsAre("en_US"));
}

TEST(ErrorPage, NamesTheProblemAndTheAddressAndRetriesIt) {
  const auto page = error_page_html(LoadFailure::name_not_resolved, "https://erp.quorin.example/a?b=1");
  EXPECT_THAT(page, HasSubstr("<html lang=\"zh-CN\">"));
  EXPECT_THAT(page, HasSubstr("找不到服务器"));
  EXPECT_THAT(page, HasSubstr("https://erp.quorin.example/a?b=1"));
  EXPECT_THAT(page, HasSubstr(">重试</button>"));
  EXPECT_THAT(page, HasSubstr("location.replace(\"https://erp.quorin.example/a?b=1\")"));
}

TEST(ErrorPage, AnAddressCannotBreakOutOfTheTextOrTheScript) {
  const auto page = error_page_html(LoadFailure::other, "https://x/</script><b>\"'&\\");
  EXPECT_THAT(page, Not(HasSubstr("<b>")));
  EXPECT_THAT(page, HasSubstr("https://x/&lt;/script&gt;&lt;b&gt;&quot;&#39;&amp;\\"));
  EXPECT_THAT(error_page_retry_script("https://x/</script>\"\\\n"),
              "location.replace(\"https://x/\\u003c/script\\u003e\\u0022\\u005c\\u000a\");");
}

TEST(ErrorPage, EveryFailureHasItsOwnWordsAndTlsOffersNoWayAround) {
  const LoadFailure all[] = {LoadFailure::name_not_resolved,
                             LoadFailure::connection_refused,
                             LoadFailure::connection_reset,
                             LoadFailure::timed_out,
                             LoadFailure::tls,
                             LoadFailure::no_network,
                             LoadFailure::other};
  // A set drops duplicates, so two failures sharing a heading would leave fewer than seven
  // entries.
  std::set<std::string> headings;
  for (const auto failure : all) {
    const auto page = error_page_html(failure, "https://erp.quorin.example/");
    const auto start = page.find("<h1>"), end = page.find("</h1>");
    ASSERT_NE(start, std::string::npos);
    // The piece runs from the "<h1>" tag up to its closing tag, so only headings are compared and
    // not the text below them.
    headings.insert(page.substr(start, end - start));
  }
  EXPECT_EQ(headings.size(), std::size(all));
  const auto tls = error_page_html(LoadFailure::tls, "https://erp.quorin.example/");
  EXPECT_EQ(tls.find("<button"), tls.rfind("<button"));  // the retry button only
}

}  // namespace
}  // namespace quorin::platform::gtk
