// The whatsapp_view command: its checks in order, creation of the WhatsApp view, placement with
// cover holes, and how visibility follows the page-loaded flag.
#include "whatsapp_browser/whatsapp_view.hpp"

#include "view_assist_fixture.hpp"

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

// Arguments are written with designated initialisers; the members left out are meant to be empty.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <thread>

namespace quorin::whatsapp_browser {
namespace {

using commands::CoverRect;
using commands::Result;
using commands::WhatsappViewArgs;
using namespace view_messages;

// An empty cover list is left out rather than sent, so the default call reaches the command with
// no covers member at all. That is the form CoverLimits checks with its first case.
WhatsappViewArgs show_at(double x, double y, double width, double height, std::vector<CoverRect> covers = {}) {
  WhatsappViewArgs args{.action = "show", .x = x, .y = y, .width = width, .height = height};
  if (!covers.empty()) args.covers = std::move(covers);
  return args;
}

// Leaves the rectangle and covers unset, which is enough for release, hide and reload; a show
// built this way has no pane to place.
WhatsappViewArgs action(std::string name) { return {.action = std::move(name)}; }

// Installs the command once per test on the fixture's fakes. The tests then act from both sides:
// they call the command as the ERP page would, and fire the handlers stored with the created view
// as the browser engine would.
class ViewCommandTest : public testing::PaneCommandTest {
 protected:
  ViewCommandTest() { install_whatsapp_view_command(bodies, pane, shell, *directories, runtime); }

  Result call(WhatsappViewArgs args) { return call_from(main, std::move(args)); }
  // Blocks until the command has answered, so a test can look at the pane and the view straight
  // afterwards. Tests that need the command still pending use start_command instead.
  Result call_from(std::shared_ptr<platform::WebView> caller, WhatsappViewArgs args) {
    return testing::run_command(runtime, bodies.whatsapp_view(std::move(args), {std::move(caller)}));
  }
  // The assertion leaves just this helper when the result is a success; the calling test goes on.
  // It keeps message() from being read on a result that carries a value.
  static void expect_failure(const Result& result, std::string_view message) {
    ASSERT_FALSE(result.is_ok()) << result.json_text();
    EXPECT_EQ(result.message(), message);
  }
  // The value answers whether the page is loaded, and for show alone: true once loaded, false
  // before. Release, hide and reload answer false, hide even while the loaded flag is still set.
  // It does not say whether the view is visible.
  static void expect_value(const Result& result, bool value) {
    ASSERT_TRUE(result.is_ok()) << result.message();
    EXPECT_EQ(result.value(), value);
  }
  // The cast is unchecked and relies on the fake shell holding nothing but fake views. A missing
  // view comes through as null, so tests that are not sure of one must check.
  std::shared_ptr<testing::FakeWebView> whatsapp_view() {
    return std::static_pointer_cast<testing::FakeWebView>(shell.find_web_view(whatsapp_view_label));
  }
  // A view over a finished WhatsApp page, the way the load relay leaves it.
  std::shared_ptr<testing::FakeWebView> loaded_view() {
    // The order matters: show needs the lease, the first show creates the view and answers false
    // because nothing has loaded yet, and finish_load needs a created view whose handler it can
    // call.
    grant_lease();
    expect_value(call(show_at(0, 0, 400, 300)), false);
    finish_load();
    return whatsapp_view();
  }
  // Speaks for the newest created view, so after a second creation the first view's handler is no
  // longer reached. At least one view must have been created.
  void finish_load() { shell.created().back().page_load_handler(platform::PageLoadEvent::finished, testing::whatsapp_page()); }

  // Leaves the lock as a failed holder would: the exception unwinds the coroutine while the guard
  // is alive. Waiting on the future makes sure this has happened before the test goes on.
  void poison_view_lock() {
    // The pane is a parameter, not a capture, because a coroutine keeps its parameters in its own
    // frame, while captures live in the lambda object.
    auto holder = [](std::shared_ptr<BrowserPane> pane) -> asio::awaitable<void> {
      auto guard = co_await pane->view_lock.lock();
      throw std::runtime_error("holder failed");
    };
    auto done = asio::co_spawn(runtime.executor(), holder(pane), asio::use_future);
    EXPECT_THROW(done.get(), std::runtime_error);
  }
};

TEST_F(ViewCommandTest, CallerMustBeTheMainWindowOnAnErpPage) {
  // With a lease in force, a refusal below can come from nothing but the caller.
  grant_lease();
  // Each row breaks one condition: the wrong window on the right page, then the main window with
  // no page, with a foreign one, and with the WhatsApp page itself.
  const struct {
    std::string label;
    std::optional<std::string> url;
  } callers[] = {
      {"quorin-whatsapp-web", testing::erp_page("/whatsapp")},
      {"main", std::nullopt},
      {"main", "https://example.com/whatsapp"},
      {"main", testing::whatsapp_page()},
  };
  for (const auto& c : callers) {
    const auto caller = std::make_shared<testing::FakeWebView>(c.label, c.url);
    for (const char* name : {"release", "hide", "show", "reload"}) {
      SCOPED_TRACE(c.label + " " + c.url.value_or("(no url)") + " " + name);
      // A complete, valid rectangle goes with each action, so that show cannot fail on its
      // arguments before the caller is looked at.
      auto args = show_at(0, 0, 400, 300);
      args.action = name;
      expect_failure(call_from(caller, args), no_access);
    }
  }
  // Refused calls had no effect: no show created a view, and no release took the profile away.
  EXPECT_TRUE(shell.created().empty());
  EXPECT_TRUE(pane->current_profile());
}

TEST_F(ViewCommandTest, ReleaseWorksFromAnyErpPageWithoutLease) {
  const auto view = loaded_view();
  navigate_main(testing::erp_page("/orders"));
  // Read after the lease and the first show, so that the difference of one below belongs to the
  // release alone.
  const auto generation = pane->generation.load();
  expect_value(call(action("release")), false);
  EXPECT_EQ(pane->generation.load(), generation + 1);
  EXPECT_FALSE(pane->current_profile());
  EXPECT_FALSE(pane->loaded->load());
  EXPECT_TRUE(view->closed());
  // Again, with no lease and no view left.
  expect_value(call(action("release")), false);
}

TEST_F(ViewCommandTest, HideNeedsNoLeaseNorRectangle) {
  expect_value(call(action("hide")), false);  // no view at all
  const auto view = loaded_view();
  clock->advance(std::chrono::minutes(5));  // the lease has lapsed
  navigate_main(testing::erp_page("/orders"));
  // The rectangle lacks y, which makes show fail with invalid_pane; hide has to accept it because
  // it does not look at the rectangle.
  auto args = show_at(0, 0, 400, 300);
  args.action = "hide";
  args.y.reset();
  expect_value(call(args), false);
  EXPECT_FALSE(view->visible());
  EXPECT_TRUE(pane->loaded->load());  // hiding leaves the flag as it is
}

TEST_F(ViewCommandTest, PoisonedViewLockRefusesAllButRelease) {
  grant_lease();
  poison_view_lock();
  // The capitalised name gets the lock's message, not unknown_action, so the lock is taken before
  // the action name is judged. Release is recognised ahead of both.
  for (const char* name : {"hide", "show", "reload", "Show"}) expect_failure(call(action(name)), lock_unusable);
  expect_value(call(action("release")), false);  // does nothing at all, but answers
  // The profile is still there, which shows that release did no work behind its answer; in the
  // normal case it clears the profile.
  EXPECT_TRUE(pane->current_profile());
}

TEST_F(ViewCommandTest, WaitsForTheViewLockWithoutTouchingTheView) {
  const auto view = loaded_view();
  // Kept as a count because creating the view has already recorded calls; what matters is that
  // none are added during the wait.
  const auto calls_before = view->calls().size();
  // Someone else (a bind committing, a release) holds the lock.
  auto take = [](std::shared_ptr<BrowserPane> pane) -> asio::awaitable<std::optional<ViewLockGuard>> {
    co_return co_await pane->view_lock.lock();
  };
  // The guard travels out of the coroutine through the future, so the lock stays taken after the
  // coroutine has ended, until this test lets go of it.
  auto held = asio::co_spawn(runtime.executor(), take(pane), asio::use_future).get();
  ASSERT_TRUE(held);

  auto reloading = testing::start_command(runtime, bodies.whatsapp_view(action("reload"), from_main()));
  // A slow machine cannot make this check fail, since a command that waits for the lock is never
  // ready within the 50 ms, however long they really take.
  EXPECT_EQ(reloading.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  EXPECT_EQ(view->calls().size(), calls_before);
  // The flag is still set, so reload clears it after getting the lock, not while waiting for it.
  EXPECT_TRUE(pane->loaded->load());

  // Must come before reloading.get(), which would otherwise wait for a lock that this same thread
  // holds.
  held.reset();
  expect_value(reloading.get(), false);
  EXPECT_FALSE(pane->loaded->load());
  EXPECT_EQ(view->calls().back(), "reload");
}

TEST_F(ViewCommandTest, LeaseAndWhatsappPageAreRequired) {
  // No lease: even an unknown action reports the missing authorisation.
  for (const char* name : {"show", "reload", "Show", "frobnicate"}) expect_failure(call(action(name)), not_authorised);

  grant_lease();
  // Once the lease and page are in order, the name itself is judged. It has to match in case as
  // well.
  expect_failure(call(action("Show")), unknown_action);
  expect_failure(call(action("SHOW")), unknown_action);
  expect_failure(call(action("")), unknown_action);

  // The lease is still good here, so the path alone causes the refusal: a longer path and another
  // spelling are not the WhatsApp page, while a trailing slash and a query, tried next, are.
  for (const char* path : {"/orders", "/whatsapp/x", "/Whatsapp"}) {
    navigate_main(testing::erp_page(path));
    expect_failure(call(show_at(0, 0, 400, 300)), not_authorised);
  }
  navigate_main(testing::erp_page("/whatsapp/?tab=1"));
  expect_value(call(show_at(0, 0, 400, 300)), false);

  // The clock has not moved since the grant, so this is second 60 of the lease. The lease covers
  // the time before its end, not the end itself.
  clock->advance(std::chrono::seconds(60));  // exactly the lease's end
  expect_failure(call(show_at(0, 0, 400, 300)), not_authorised);
}

TEST_F(ViewCommandTest, PaneRectangleLimits) {
  // NaN compares false with everything, so a check written as "below the minimum or above the
  // maximum" would let it pass. The cases with it and with infinity pin down that such values are
  // refused.
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double inf = std::numeric_limits<double>::infinity();
  // Width and height run from 48 to 16000 and x and y from 0 to 16000, ends included. Each member
  // is checked alone: a pane at 16000 with width 400 is accepted although its far edge lies at
  // 16400. Negative zero equals zero and passes.
  const struct {
    std::optional<double> x, y, width, height;
    bool accepted;
  } cases[] = {
      {0, 0, 48, 48, true},
      {0, 0, 16000, 16000, true},
      {16000, 16000, 400, 300, true},
      {-0.0, -0.0, 400, 300, true},
      {0, 0, 47.9, 300, false},
      {0, 0, 400, 16000.5, false},
      {-1, 0, 400, 300, false},
      {0, 16000.01, 400, 300, false},
      {0, std::nullopt, 400, 300, false},
      {0, 0, std::nullopt, 300, false},
      {nan, 0, 400, 300, false},
      {0, 0, inf, 300, false},
  };
  grant_lease();
  for (const auto& c : cases) {
    // In the trace -99 stands for a missing member; no case uses that number as a value.
    SCOPED_TRACE(::testing::Message() << c.x.value_or(-99) << "," << c.y.value_or(-99) << ","
                                      << c.width.value_or(-99) << "," << c.height.value_or(-99));
    const auto result = call({.action = "show", .x = c.x, .y = c.y, .width = c.width, .height = c.height});
    if (c.accepted)
      EXPECT_TRUE(result.is_ok()) << result.message();
    else
      expect_failure(result, invalid_pane);
  }
}

TEST_F(ViewCommandTest, CoverLimits) {
  // At most two covers are allowed, each inside the 400 by 300 pane with a little slack for
  // rounding: 350 + 50.0005 = 400.0005 passes, 350 + 50.002 = 400.002 does not. Two values of
  // 1e308 are finite, but their sum overflows to infinity and is refused.
  const struct {
    std::vector<CoverRect> covers;
    bool accepted;
  } cases[] = {
      {{}, true},
      {{{0, 0, 400, 300}}, true},  // the whole pane
      {{{0, 0, 0, 0}, {400, 300, 0, 0}}, true},
      {{{-0.0, -0.0, 10, 10}}, true},
      {{{350, 0, 50.0005, 10}}, true},
      {{{0, 250, 10, 50.0005}}, true},
      {{{350, 0, 50.002, 10}}, false},
      {{{0, 250, 10, 50.002}}, false},
      {{{0, 0, 10, 10}, {10, 10, 10, 10}, {20, 20, 10, 10}}, false},
      {{{-1, 0, 10, 10}}, false},
      {{{0, 0, -1, 10}}, false},
      {{{0, 0, std::numeric_limits<double>::quiet_NaN(), 10}}, false},
      {{{0, 0, 10, std::numeric_limits<double>::infinity()}}, false},
      {{{1e308, 0, 1e308, 10}}, false},
  };
  grant_lease();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    // The pane sits at 10, 20 while the whole-pane cover starts at 0, 0, so covers are measured
    // from the pane's corner and not from the window's.
    const auto result = call(show_at(10, 20, 400, 300, cases[i].covers));
    if (cases[i].accepted)
      EXPECT_TRUE(result.is_ok()) << result.message();
    else
      expect_failure(result, invalid_covers);
  }
  // Rectangle limits are checked before the covers.
  expect_failure(call(show_at(10, 20, 40, 300, {{0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 1, 1}})), invalid_pane);
}

TEST_F(ViewCommandTest, FirstShowCreatesTheViewHiddenInItsProfileDirectory) {
  grant_lease();
  expect_value(call(show_at(10, 20, 400, 300)), false);

  // The options handed to the shell are kept by the fake, which lets the test read them and call
  // the handlers stored in them.
  const auto created = shell.created();
  ASSERT_EQ(created.size(), 1u);
  const auto& options = created.front();
  EXPECT_EQ(options.label, "quorin-whatsapp-web");
  EXPECT_EQ(options.parent_label, "main");
  EXPECT_EQ(options.start_url, testing::whatsapp_page("/"));
  EXPECT_EQ(options.profile_directory, data_root / "whatsapp-profiles" / testing::test_profile);
  // The folder exists by now, so the command makes it itself and does not leave that to the view.
  EXPECT_TRUE(std::filesystem::is_directory(options.profile_directory));
  EXPECT_EQ(options.bounds.x, 10);
  EXPECT_EQ(options.bounds.width, 400);
  EXPECT_TRUE(options.autoplay);

  // Navigation inside the view stays on WhatsApp; the ERP's own page is refused there too. A new
  // window is refused whatever its address, even a WhatsApp one.
  EXPECT_TRUE(options.navigation_filter(testing::whatsapp_page("/send?phone=1")));
  EXPECT_FALSE(options.navigation_filter("https://example.com/"));
  EXPECT_FALSE(options.navigation_filter(testing::erp_page("/whatsapp")));
  EXPECT_FALSE(options.new_window_handler(testing::whatsapp_page("/")));
  EXPECT_FALSE(options.new_window_handler("https://example.com/"));

  const auto view = whatsapp_view();
  ASSERT_TRUE(view);
  // The first show places the view but must not reveal it, because its page has not loaded. The
  // last recorded call has to be the hide.
  EXPECT_FALSE(view->visible());
  EXPECT_EQ(view->calls().back(), "hide");
}

TEST_F(ViewCommandTest, ShownOnceLoadedAndTheErpPageAsksAgain) {
  const auto view = loaded_view();
  // The load relay sets the flag and tells the ERP page through this event; showing the view is
  // left to the page's next show.
  EXPECT_EQ(main->scripts().back(), "window.dispatchEvent(new CustomEvent('quorin-whatsapp-load',{detail:true}))");
  EXPECT_FALSE(view->visible());  // the load alone does not show it

  view->set_scale(2);
  expect_value(call(show_at(5, 6, 400, 300, {{0, 0, 100, 40.25}, {390.5, 290, 9.5, 10}})), true);
  EXPECT_TRUE(view->visible());
  EXPECT_EQ(view->bounds().x, 5);
  EXPECT_EQ(view->bounds().height, 300);
  // Holes are in device pixels, cover edges times the scale of 2 and rounded outwards: a height of
  // 40.25 gives 80.5 and so 81, and 390.5 gives exactly 781. The bounds above stay in the units of
  // the call.
  EXPECT_EQ(view->holes(), (std::vector<platform::DeviceRect>{{0, 0, 200, 81}, {781, 580, 19, 20}}));
  EXPECT_EQ(shell.created().size(), 1u);

  // A cover over the whole pane still counts as shown.
  expect_value(call(show_at(5, 6, 400, 300, {{0, 0, 400, 300}})), true);
  EXPECT_TRUE(view->visible());
  // No covers removes every hole.
  expect_value(call(show_at(5, 6, 400, 300)), true);
  EXPECT_TRUE(view->holes().empty());
}

TEST_F(ViewCommandTest, CoversThatCannotBeCutKeepTheViewHidden) {
  const auto view = loaded_view();
  view->set_cutout_works(false);
  // The answer is true because the page is loaded, yet the view stays hidden: shown without its
  // holes it would lie over what the covers are meant to leave free.
  expect_value(call(show_at(0, 0, 400, 300, {{0, 0, 10, 10}})), true);
  EXPECT_FALSE(view->visible());
  // Without covers there is nothing to protect.
  expect_value(call(show_at(0, 0, 400, 300)), true);
  EXPECT_TRUE(view->visible());
  // A view without a usable scale factor has nowhere to cut.
  view->set_cutout_works(true);
  view->set_scale(0);
  expect_value(call(show_at(0, 0, 400, 300, {{0, 0, 10, 10}})), true);
  EXPECT_FALSE(view->visible());
}

TEST_F(ViewCommandTest, PlacementReadsTheFlagWhenItRunsOnTheUiThread) {
  const auto view = loaded_view();
  // From here on, work for the UI thread waits in a queue until run_ui_tasks, which opens the gap
  // this test needs.
  shell.set_run_inline(false);
  // The answer is the flag as it stood during the command, which may be out of date when the
  // placement runs.
  expect_value(call(show_at(0, 0, 400, 300)), true);
  EXPECT_EQ(view->calls().back(), "bounds");  // the command did not wait for the UI part
  // A load starts before the UI thread gets to the placement.
  shell.created().back().page_load_handler(platform::PageLoadEvent::started, testing::whatsapp_page());
  shell.run_ui_tasks();
  // Had the placement carried the earlier true along, the view would be showing a page that is
  // just starting to load.
  EXPECT_FALSE(view->visible());
  shell.set_run_inline(true);
}

TEST_F(ViewCommandTest, ReloadHidesClearsTheFlagAndReloads) {
  const auto view = loaded_view();
  expect_value(call(show_at(0, 0, 400, 300)), true);
  expect_value(call(action("reload")), false);
  EXPECT_FALSE(pane->loaded->load());
  const auto calls = view->calls();
  ASSERT_GE(calls.size(), 2u);
  // The hide comes first, so that the half-loaded page is not seen during the reload.
  EXPECT_EQ(std::vector(calls.end() - 2, calls.end()), (std::vector<std::string>{"hide", "reload"}));
  expect_value(call(show_at(0, 0, 400, 300)), false);
  EXPECT_FALSE(view->visible());
  // Without a view, reload only clears the flag.
  expect_value(call(action("release")), false);
  shell.forget(std::string(whatsapp_view_label));
  // The release has dropped the profile, and reload needs a lease even when there is no view for
  // it to act on.
  grant_lease();
  expect_value(call(action("reload")), false);
}

TEST_F(ViewCommandTest, TheUsersReloadInTheViewTakesTheCommandsWay) {
  const auto view = loaded_view();
  expect_value(call(show_at(0, 0, 400, 300)), true);
  ASSERT_TRUE(shell.created().back().reload_requested);
  // The callback gives back nothing to wait on, so the test has to watch the recorded calls for
  // the outcome.
  shell.created().back().reload_requested();  // F5 in the view: queued to the task runtime
  const auto reloaded = [&] {
    // A fresh list is taken on every poll; the command works on another thread meanwhile.
    const auto calls = view->calls();
    return calls.size() >= 2 &&
           std::vector(calls.end() - 2, calls.end()) == std::vector<std::string>{"hide", "reload"};
  };
  // Ten seconds is the limit for a failing run; a passing one leaves the loop at the first poll
  // that sees both calls.
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       !reloaded() && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(reloaded());
  // Nothing more is waited for, so this also demands that the flag is cleared before the view is
  // told to reload.
  EXPECT_FALSE(pane->loaded->load());
  expect_value(call(show_at(0, 0, 400, 300)), false);  // hidden until the page has loaded again
  EXPECT_FALSE(view->visible());
}

TEST_F(ViewCommandTest, CrashedViewReloadsHiddenUntilTheThirdCrashInAMinute) {
  const auto view = loaded_view();
  expect_value(call(show_at(0, 0, 400, 300)), true);
  const auto crash = [&] { shell.created().back().process_terminated(platform::ProcessTermination::crashed); };
  // The length is capped at the number of recorded calls, since stepping back further would leave
  // the vector. The local list stays alive while its end is copied out.
  const auto tail = [&](std::size_t n) {
    const auto calls = view->calls();
    return std::vector(calls.end() - static_cast<std::ptrdiff_t>(std::min(n, calls.size())), calls.end());
  };
  const std::string event_false = "window.dispatchEvent(new CustomEvent('quorin-whatsapp-load',{detail:false}))";

  // Crash one, at second 0: the flag is cleared, the ERP page is told, and the view is hidden
  // before it reloads.
  crash();
  EXPECT_FALSE(pane->loaded->load());
  EXPECT_EQ(main->scripts().back(), event_false);
  EXPECT_EQ(tail(2), (std::vector<std::string>{"hide", "reload"}));
  EXPECT_FALSE(view->visible());
  expect_value(call(show_at(0, 0, 400, 300)), false);  // still hidden: the page has not loaded
  EXPECT_FALSE(view->visible());
  finish_load();
  expect_value(call(show_at(0, 0, 400, 300)), true);
  EXPECT_TRUE(view->visible());

  clock->advance(std::chrono::seconds(30));
  crash();
  EXPECT_EQ(tail(2), (std::vector<std::string>{"hide", "reload"}));
  finish_load();
  // Now 59 seconds after the first crash, which keeps all three within the minute. The lease of 60
  // seconds is also still running, so the show calls below are accepted.
  clock->advance(std::chrono::seconds(29));
  crash();  // the third within a minute: hidden and left unloaded
  EXPECT_EQ(tail(1), (std::vector<std::string>{"hide"}));
  EXPECT_EQ(main->scripts().back(), event_false);
  EXPECT_FALSE(pane->loaded->load());

  // The page asking to show it again gives it one more load; the placement keeps it hidden.
  expect_value(call(show_at(0, 0, 400, 300)), false);
  // The extra load starts before the placement, and the placement then ends in a hide because the
  // flag is still false.
  EXPECT_EQ(tail(4), (std::vector<std::string>{"reload", "bounds", "cutout", "hide"}));
  expect_value(call(show_at(0, 0, 400, 300)), false);
  const auto calls = view->calls();
  // Two reloads came from the first two crashes and one from the show above. The second show adds
  // none, or a page that asks repeatedly would restart the load each time.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "reload"), 3);  // only once per stall
  finish_load();
  expect_value(call(show_at(0, 0, 400, 300)), true);
  EXPECT_TRUE(view->visible());
  // Still within the minute: the next crash is left alone again.
  crash();
  // The extra load does not wipe the crash record: the earlier crashes still count, so this one
  // ends in a hide with no reload.
  EXPECT_EQ(tail(1), (std::vector<std::string>{"hide"}));
}

TEST_F(ViewCommandTest, CrashesSpanningExactlyAMinuteStillReload) {
  const auto view = loaded_view();
  for (int i = 0; i < 3; ++i) {
    // The crashes fall at seconds 0, 30 and 60. At the third, the first is exactly a minute old
    // and no longer counts, which leaves two and so a reload.
    if (i > 0) clock->advance(std::chrono::seconds(30));
    shell.created().back().process_terminated(platform::ProcessTermination::crashed);
    EXPECT_EQ(view->calls().back(), "reload") << "crash " << i + 1;
  }
}

TEST_F(ViewCommandTest, AReloadAfterAStallTakesItsOneMoreLoad) {
  const auto view = loaded_view();
  // All three crashes happen at the same clock time: the first two reload, the third leaves the
  // view stalled.
  for (int i = 0; i < 3; ++i) shell.created().back().process_terminated(platform::ProcessTermination::crashed);
  EXPECT_EQ(view->calls().back(), "hide");
  expect_value(call(action("reload")), false);
  expect_value(call(show_at(0, 0, 400, 300)), false);
  const auto calls = view->calls();
  // Two reloads from the crashes and one from the command. The show after it must not add a
  // fourth, because the command has used up the one extra load.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "reload"), 3);
}

TEST_F(ViewCommandTest, ANewViewStartsWithACleanCrashRecord) {
  loaded_view();
  // The clock stands still in this test, so these crashes are still under a minute old when the
  // second view crashes. A record shared between views would leave that one hidden instead of
  // reloading it.
  for (int i = 0; i < 3; ++i) shell.created().back().process_terminated(platform::ProcessTermination::crashed);
  expect_value(call(action("release")), false);
  const auto second = loaded_view();
  EXPECT_EQ(shell.created().size(), 2u);
  // Running out of memory is handled like a crash and gets its reload.
  shell.created().back().process_terminated(platform::ProcessTermination::memory_limit);
  EXPECT_EQ(second->calls().back(), "reload");
  // A crash with the view already gone only tells the ERP page.
  expect_value(call(action("release")), false);
  shell.created().back().process_terminated(platform::ProcessTermination::crashed);
  EXPECT_EQ(main->scripts().back(), "window.dispatchEvent(new CustomEvent('quorin-whatsapp-load',{detail:false}))");
}

TEST_F(ViewCommandTest, ClosedViewIsRecreatedOverTheSameProfileDirectory) {
  const auto first = loaded_view();
  const auto marker = shell.created().front().profile_directory / "Cookies";
  // The temporary stream is closed at the end of the statement, so the file is on disk before the
  // view is released.
  std::ofstream(marker) << "kept";
  expect_value(call(action("release")), false);
  shell.forget(std::string(whatsapp_view_label));  // the shell has destroyed it
  grant_lease();
  expect_value(call(show_at(0, 0, 400, 300)), false);
  ASSERT_EQ(shell.created().size(), 2u);
  EXPECT_EQ(shell.created()[1].profile_directory, shell.created()[0].profile_directory);
  // Releasing and creating again leave the folder's contents alone, so what the browser engine
  // stored there is found by the next view.
  EXPECT_TRUE(std::filesystem::exists(marker));
}

TEST_F(ViewCommandTest, CreationFailures) {
  grant_lease();
  // The failures follow the order of the steps, data root, profile folder, view. Each is repaired
  // before the next is provoked, so every message can come from one step alone.
  directories->set_root({});
  expect_failure(call(show_at(0, 0, 400, 300)), no_data_directory);

  // A file where the profiles folder should be.
  std::filesystem::create_directories(data_root);
  std::ofstream(data_root / "whatsapp-profiles") << "not a folder";
  directories->set_root(data_root);
  expect_failure(call(show_at(0, 0, 400, 300)), no_profile_directory);

  std::filesystem::remove(data_root / "whatsapp-profiles");
  shell.set_creation_works(false);
  expect_failure(call(show_at(0, 0, 400, 300)), creation_failed);
  // A failed creation must leave nothing behind under the label, or a later show would take it for
  // an existing view.
  EXPECT_FALSE(shell.find_web_view(whatsapp_view_label));

  // None of these poisoned the view lock.
  shell.set_creation_works(true);
  expect_value(call(show_at(0, 0, 400, 300)), false);
}

}  // namespace
}  // namespace quorin::whatsapp_browser
