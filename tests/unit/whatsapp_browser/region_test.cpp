// Cover cut-out maths, the WhatsApp Web URL test and the load relay: the platform-free pieces the
// WhatsApp view's callbacks are built from.
#include "whatsapp_browser/cutout_region.hpp"
#include "whatsapp_browser/load_relay.hpp"
#include "whatsapp_browser/whatsapp_web_url.hpp"

#include "quorin/build_config.hpp"
#include "support/fake_platform.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace quorin::whatsapp_browser {
namespace {

using platform::DeviceRect;
constexpr std::int32_t int_max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t int_min = std::numeric_limits<std::int32_t>::min();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Converting a double outside the target range to an integer is undefined in C++, so clamping has
// to come first. The table steps over both edges: 2147483647 fits and 2147483648 is clamped to it,
// while -2147483648 fits and -2147483649 is clamped. NaN has no nearest integer and becomes 0.
TEST(SaturateToInt32, ClampsAndZeroesNan) {
  const struct {
    double in;
    std::int32_t out;
  } cases[] = {
      {0, 0},           {-0.0, 0},         {5, 5},           {-7, -7},
      {2147483647.0, int_max}, {2147483648.0, int_max}, {3e9, int_max}, {inf, int_max},
      {-2147483648.0, int_min}, {-2147483649.0, int_min}, {-3e9, int_min}, {-inf, int_min},
      {nan, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(saturate_to_int32(c.in), c.out) << c.in;
}

// After scaling, the left and top edges round down and the right and bottom edges round up, so a
// hole is not smaller than its cover. At scale 1.25 a height of 50 ends at 62.5 and gives 63
// pixels. At scale 2 the quarter-unit cover runs from 0.5 to 1 and takes the whole pixel 0.
TEST(CoverHoles, GrowOutwardsToWholeDevicePixels) {
  const struct {
    double scale;
    commands::CoverRect cover;
    DeviceRect hole;
  } cases[] = {
      {1, {10, 20, 30, 40}, {10, 20, 30, 40}},
      // 15.3 .. 22.8 covers device pixels 15 to 22 inclusive.
      {1.5, {10.2, 0, 5, 5}, {15, 0, 8, 8}},
      {2, {0.25, 0.25, 0.25, 0.25}, {0, 0, 1, 1}},
      {1.25, {0, 0, 100, 50}, {0, 0, 125, 63}},
      // Zero width or height removes nothing but is a valid cover.
      {2, {5, 5, 0, 10}, {10, 10, 0, 20}},
      // Far beyond the 32-bit range: both edges saturate, leaving an empty hole.
      {1e6, {16000, 0, 16000, 1}, {int_max, 0, 0, 1000000}},
  };
  for (const auto& c : cases) {
    const auto holes = cover_holes(c.scale, std::span(&c.cover, 1));
    ASSERT_TRUE(holes);
    ASSERT_EQ(holes->size(), 1u);
    EXPECT_EQ(holes->front(), c.hole) << "scale " << c.scale << " cover x " << c.cover[0];
  }
}

TEST(CoverHoles, OneHolePerCoverInOrder) {
  const commands::CoverRect covers[] = {{0, 0, 10, 10}, {20, 30, 5, 5}};
  const auto holes = cover_holes(2, covers);
  ASSERT_TRUE(holes);
  EXPECT_EQ(*holes, (std::vector<DeviceRect>{{0, 0, 20, 20}, {40, 60, 10, 10}}));
  // No covers is a success with an empty list, which differs from the missing value that reports a
  // failure.
  EXPECT_EQ(cover_holes(2, {}), std::vector<DeviceRect>{});
}

TEST(CoverHoles, UnusableScaleFactorFails) {
  const commands::CoverRect cover{0, 0, 10, 10};
  // NaN compares false with every number, so a check such as scale <= 0 would let it through.
  // Negative zero compares equal to zero.
  for (const double scale : {0.0, -0.0, -1.0, nan, inf}) EXPECT_FALSE(cover_holes(scale, std::span(&cover, 1))) << scale;
}

// The scheme, host and port must match exactly and no user information may be present. Port 443
// passes because it is the default for https. The host followed by ".example" starts with the
// right characters, so comparing prefixes would wrongly accept it; the trailing dot and the
// subdomain are refused as well.
TEST(WhatsappWebUrl, OnlyTheWhatsappHostOverPlainHttps) {
  const std::string origin(build::whatsapp_origin);
  // Cutting off the scheme leaves the bare host, which the cases below combine with other schemes,
  // ports and user parts.
  const std::string host = origin.substr(std::string_view("https://").size());
  const struct {
    std::string url;
    bool passes;
  } cases[] = {
      {origin + "/", true},
      {origin, true},
      {origin + "/send?phone=1#x", true},
      {"https://" + host + ":443/", true},
      {"http://" + host + "/", false},
      {"wss://" + host + "/", false},
      {"https://" + host + ":8443/", false},
      {"https://user@" + host + "/", false},
      {"https://:secret@" + host + "/", false},
      {"https://" + host + "./", false},
      {"https://a." + host + "/", false},
      {"https://" + host + ".example/", false},
      {std::string(build::erp_origin) + "/whatsapp", false},
      {"not a url", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_whatsapp_web_url(c.url), c.passes) << c.url;
  EXPECT_EQ(whatsapp_start_url(), origin + "/");
}

// Members are initialised in declaration order, so main_view and loaded must stay above relay,
// which is made from them. The tests hold the same flag as the relay and read its effect directly.
class LoadRelayTest : public ::testing::Test {
 protected:
  std::shared_ptr<testing::FakeWebView> main_view =
      std::make_shared<testing::FakeWebView>("main", std::string(build::erp_origin) + "/whatsapp");
  std::shared_ptr<std::atomic<bool>> loaded = std::make_shared<std::atomic<bool>>(false);
  PageLoadHandler relay = make_load_relay(main_view, loaded);
  std::string page = whatsapp_start_url();
};

TEST_F(LoadRelayTest, FlagAndEventFollowWhatsappLoads) {
  relay(platform::PageLoadEvent::finished, page);
  EXPECT_TRUE(loaded->load());
  // The changed address is still on the WhatsApp origin, so this start counts and clears the flag.
  // The two scripts below carry the new flag value in the order of the events.
  relay(platform::PageLoadEvent::started, page + "reload");
  EXPECT_FALSE(loaded->load());
  EXPECT_EQ(main_view->scripts(),
            (std::vector<std::string>{
                "window.dispatchEvent(new CustomEvent('quorin-whatsapp-load',{detail:true}))",
                "window.dispatchEvent(new CustomEvent('quorin-whatsapp-load',{detail:false}))"}));
}

TEST_F(LoadRelayTest, PagesOutsideWhatsappAreIgnored) {
  // The flag starts as true so that a wrongly handled start would clear it. A wrongly handled
  // finish would set it again and hide that, which is why the script list is checked too.
  loaded->store(true);
  relay(platform::PageLoadEvent::started, "https://example.com/");
  relay(platform::PageLoadEvent::finished, "about:blank");
  EXPECT_TRUE(loaded->load());
  EXPECT_TRUE(main_view->scripts().empty());
}

TEST_F(LoadRelayTest, ClosedMainWindowStillUpdatesTheFlag) {
  // Updating the flag must not depend on having a window to send the event to.
  main_view.reset();
  relay(platform::PageLoadEvent::finished, page);
  EXPECT_TRUE(loaded->load());
}

}  // namespace
}  // namespace quorin::whatsapp_browser
