// What the main window loads after its web process died, and when it stops trying.
#include "main/view_recovery.hpp"

#include "quorin/build_config.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace quorin {
namespace {

using namespace std::chrono_literals;
using platform::ProcessTermination;

const std::string erp = std::string(build::erp_origin);
const std::string start = erp + "/";

TEST(MainViewRecovery, ReloadsTheLastErpPageOrTheStartAddress) {
  const struct {
    std::optional<std::string> last;
    std::string expected;
  } cases[] = {
      {erp + "/whatsapp?tab=2#chat", erp + "/whatsapp?tab=2#chat"},
      {erp + "/login", erp + "/login"},
      {std::nullopt, start},
      {"", start},
      {"blob:" + erp + "/4f1d9a0e-0c8e-4b9e-9d1e-2f6f3a1b2c3d", start},  // its data died with the page
      {"http://" + erp.substr(8) + "/login", start},
      {"https://other.example/", start},
      {"https://user:pw@" + erp.substr(8) + "/", start},
      {"about:blank", start},
  };
  for (const auto& c : cases)
    EXPECT_EQ(reload_address(c.last, start), c.expected) << c.last.value_or("(none)");
}

TEST(MainViewRecovery, ThreeCrashesWithinAMinuteStopTheReload) {
  std::vector<std::string> lines;
  MainViewRecovery recovery(start, [&](const std::string& line) { lines.push_back(line); });
  const auto t0 = std::chrono::steady_clock::time_point(1h);
  const auto page = std::optional<std::string>(erp + "/whatsapp?secret=1");
  EXPECT_EQ(recovery.on_terminated(ProcessTermination::crashed, page, t0), page);
  EXPECT_EQ(recovery.on_terminated(ProcessTermination::memory_limit, page, t0 + 30s), page);
  EXPECT_EQ(recovery.on_terminated(ProcessTermination::crashed, page, t0 + 59s), std::nullopt);
  ASSERT_EQ(lines.size(), 3u);  // one line per termination, with its reason and never the address
  EXPECT_NE(lines[1].find("memory limit"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("not loaded again"), std::string::npos) << lines[2];
  for (const auto& line : lines) EXPECT_EQ(line.find("secret"), std::string::npos) << line;

  // Crashes a minute apart or more never add up.
  MainViewRecovery spaced(start, nullptr);
  for (int i = 0; i < 6; ++i)
    EXPECT_TRUE(spaced.on_terminated(ProcessTermination::crashed, page, t0 + i * 60s)) << i;
}

}  // namespace
}  // namespace quorin
