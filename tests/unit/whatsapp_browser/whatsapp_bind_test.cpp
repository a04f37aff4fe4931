/*
 * Drives binds and releases of a browser pane through a harness of fakes and checks what each
 * leaves behind: outcome, stored lease, loaded flag, generation counter and the calls made on the
 * view. A bind has to pass the page guard before its request goes out, and it stores a lease only
 * after a good answer. A release drops the lease and raises the generation, by which a bind still
 * waiting for its answer is overtaken. The race tests hold the answer, wait for the request,
 * change the state and then open the answer; in another order the two would not overlap.
 */
#include "pane_harness.hpp"
#include "support/run_sync.hpp"
#include "whatsapp_browser/lease_expiry.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quorin::whatsapp_browser::test {
namespace {

namespace msg = bind_messages;

// The label has to match exactly and the path is case-sensitive, while trailing slashes, a query
// or a fragment make no difference.
TEST(WhatsappPageGuard, OnlyTheMainWindowOnTheErpWhatsappPage) {
  struct Case {
    std::string label;
    std::optional<std::string> url;
    bool passes;
  };
  const std::string origin(build::erp_origin);
  // Drops the scheme so that the rows below can rebuild the same host with user info, a port or
  // plain http, each differing from the accepted address in that one part.
  const std::string host = origin.substr(std::string_view("https://").size());
  const std::vector<Case> cases = {
      {"main", erp_url("/whatsapp"), true},
      {"main", erp_url("/whatsapp/"), true},
      {"main", erp_url("/whatsapp//"), true},
      {"main", erp_url("/whatsapp?tab=chats"), true},
      {"main", erp_url("/whatsapp#top"), true},
      {"main", erp_url("/whatsapp/chat"), false},
      {"main", erp_url("/Whatsapp"), false},
      {"main", erp_url("/whatsappx"), false},
      {"main", erp_url("/"), false},
      {"main", std::nullopt, false},
      {"main", "https://user@" + host + "/whatsapp", false},
      {"main", "https://user:pw@" + host + "/whatsapp", false},
      {"main", "https://" + host + ":8443/whatsapp", false},
      {"main", "http://" + host + "/whatsapp", false},
      {"main", "https://other.example/whatsapp", false},
      {"quorin-whatsapp-web", erp_url("/whatsapp"), false},
      {"Main", erp_url("/whatsapp"), false},
  };
  for (const auto& c : cases) {
    quorin::testing::FakeWebView view(c.label, c.url);
    EXPECT_EQ(whatsapp_page_guard(&view), c.passes) << c.label << " " << c.url.value_or("<no url>");
  }
  EXPECT_FALSE(whatsapp_page_guard(nullptr));
}

TEST(WhatsappBind, RefusedCallerOrTicketSendsNoRequest) {
  PaneHarness h;
  // Lengths 63 and 65 bracket the accepted 64. The next three are 64 long and end in an uppercase
  // A, a letter past f and a space, so only the character check can refuse them.
  const std::vector<std::string> bad_tickets = {
      std::string(63, 'a'), std::string(65, 'a'), std::string(63, 'a') + "A", std::string(63, 'a') + "g",
      std::string(63, 'a') + " ", ""};
  for (const auto& ticket : bad_tickets) EXPECT_EQ(h.bind(ticket), failure(msg::cannot_authorize)) << ticket;

  // The ticket is good from here on, so the refusal must come from the page.
  h.main_view->set_url(erp_url("/whatsapp/chat"));
  EXPECT_EQ(h.bind(ticket_a), failure(msg::cannot_authorize));
  // Back on the right page, which leaves the label "settings" as the only reason for the next
  // refusal.
  h.main_view->set_url(erp_url("/whatsapp"));
  auto other = h.shell.add_view("settings", erp_url("/whatsapp"));
  EXPECT_EQ(h.start_bind(ticket_a, other).get(), failure(msg::cannot_authorize));

  // Checked once at the end, so it covers all eight refused calls.
  EXPECT_TRUE(h.scripted->requests().empty());
  EXPECT_FALSE(h.stored_lease());
}

TEST(WhatsappBind, PostsTheTicketAsCompactJsonAndStoresTheLease) {
  PaneHarness h;
  h.main_view->set_url(erp_url("/whatsapp/?x=1"));
  // The end of the lease can be compared exactly because the fake clock does not move between this
  // reading and the bind.
  const auto t0 = h.clock->now();
  EXPECT_EQ(h.bind(ticket_a), success());
  EXPECT_EQ(h.scripted->requests(), std::vector<std::string>{R"({"ticket":")" + ticket_a + R"("})"});
  EXPECT_EQ(h.pane->current_profile(), profile_a);
  EXPECT_EQ(h.stored_lease()->expires_at, t0 + 60s);
  EXPECT_EQ(h.clock->sleepers(), 1u) << "one expiry task per successful bind";
}

// How far the exchange got decides the message: a status is judged before the body.
TEST(WhatsappBind, ResponseStagesMapToTheirMessages) {
  using Stage = BindResponse::Stage;
  // A body that would succeed, also paired with bad statuses to show that it cannot rescue them.
  const std::string valid = R"({"profile":")" + profile_a + R"(","leaseMs":60000})";
  struct Case {
    BindResponse response;
    Outcome expected;
  };
  // 199 and 300 lie just outside the success range and 299 just inside, all with the same body, so
  // the status alone decides. 204 is a success status, but its empty body holds no profile to
  // read.
  const std::vector<Case> cases = {
      {{Stage::no_response, 0, ""}, failure(msg::service_unavailable)},
      {{Stage::body_failed, 401, ""}, failure(msg::session_expired)},
      {{Stage::complete, 302, valid}, failure(msg::session_expired)},
      {{Stage::complete, 199, valid}, failure(msg::session_expired)},
      {{Stage::complete, 300, valid}, failure(msg::session_expired)},
      {{Stage::body_failed, 200, ""}, failure(msg::unreadable)},
      {{Stage::complete, 204, ""}, failure(msg::unreadable)},
      {{Stage::complete, 200, "{\"profile\":"}, failure(msg::unreadable)},
      {{Stage::complete, 299, valid}, success()},
  };
  for (const auto& c : cases) {
    // A fresh harness for each row, so a stored lease can only come from that row's answer.
    PaneHarness h;
    h.scripted->answer(c.response);
    EXPECT_EQ(h.bind(), c.expected) << "status " << c.response.status << " body " << c.response.body;
    EXPECT_EQ(h.stored_lease().has_value(), c.expected.ok);
  }
}

TEST(WhatsappBind, FirstBindClosesAnyLeftoverView) {
  PaneHarness h;
  auto view = h.add_whatsapp_view();
  // Set by hand, since adding the fake view loads nothing; otherwise the check that the bind
  // clears the flag would prove nothing.
  h.pane->loaded->store(true);
  EXPECT_EQ(h.bind(), success());
  EXPECT_EQ(view->calls(), (std::vector<std::string>{"hide", "close"}));
  EXPECT_FALSE(h.pane->loaded->load());
}

TEST(WhatsappBind, SameProfileRenewsWithoutTouchingTheView) {
  PaneHarness h;
  ASSERT_EQ(h.bind(), success());
  auto view = h.add_whatsapp_view();
  h.pane->loaded->store(true);

  // At 10 s a 30 s lease ends at 40 s, before the first one's 60 s. Keeping the later of the two
  // ends would fail the check below.
  h.clock->jump(10s);
  h.scripted->answer_valid(profile_a, 30000);  // the new end may be closer than the old one
  EXPECT_EQ(h.bind(), success());
  EXPECT_TRUE(view->calls().empty());
  EXPECT_TRUE(h.pane->loaded->load());
  EXPECT_EQ(h.stored_lease()->expires_at, h.clock->now() + 30s);

  // A lapsed lease of the same profile still keeps the view.
  h.clock->jump(31s);
  // 31 s is past the 30 s lease, so the profile no longer counts as current. Without this check
  // the next bind might be just another renewal of a live lease.
  ASSERT_FALSE(h.pane->current_profile());
  EXPECT_EQ(h.bind(), success());
  EXPECT_TRUE(view->calls().empty());
}

TEST(WhatsappBind, AnotherProfileClosesTheViewFirst) {
  PaneHarness h;
  ASSERT_EQ(h.bind(), success());
  auto view = h.add_whatsapp_view();
  h.pane->loaded->store(true);
  // The view was opened under profile a; only the profile in the answer differs from the renewal
  // case.
  h.scripted->answer_valid(profile_b, 60000);
  EXPECT_EQ(h.bind(), success());
  EXPECT_EQ(view->calls(), (std::vector<std::string>{"hide", "close"}));
  EXPECT_FALSE(h.pane->loaded->load());
  EXPECT_EQ(h.pane->current_profile(), profile_b);
}

// A view whose close request the shell refuses.
class StuckView : public quorin::testing::FakeWebView {
 public:
  using FakeWebView::FakeWebView;
  void close() override { throw std::runtime_error("the view cannot be closed"); }
};
// Hands out the stuck view for the WhatsApp label while one is set, and leaves other lookups to
// the fake shell.
class StuckShell : public quorin::testing::FakeShell {
 public:
  std::shared_ptr<platform::WebView> find_web_view(std::string_view label) override {
    if (label == whatsapp_view_label && stuck) return stuck;
    return FakeShell::find_web_view(label);
  }
  std::shared_ptr<StuckView> stuck;
};

TEST(WhatsappBind, FailedCloseKeepsThePreviousLease) {
  PaneHarness h;
  ASSERT_EQ(h.bind(), success());
  // Only the second bind gets this shell. The first ran on the harness's own, so profile a already
  // has a lease when the close fails.
  StuckShell shell;
  shell.stuck = std::make_shared<StuckView>(std::string(whatsapp_view_label), "https://web.whatsapp.com/");
  h.pane->loaded->store(true);
  h.scripted->answer_valid(profile_b, 60000);
  EXPECT_EQ(h.start_bind(ticket_a, h.main_view, &shell).get(), failure(msg::close_failed));
  EXPECT_EQ(h.pane->current_profile(), profile_a);
  // The flag is down even though the close failed, so the loaded state is not restored along with
  // the lease.
  EXPECT_FALSE(h.pane->loaded->load());
  EXPECT_FALSE(h.pane->view_lock.poisoned()) << "a refused close is an answer, not a crash";
  EXPECT_FALSE(h.pane->lease.unusable());
}

asio::awaitable<void> fail_while_holding_view_lock(BrowserPane& pane) {
  // The guard needs a name: a temporary would unlock at the end of this statement, and the
  // exception would no longer pass through a held lock, which is what poisons it.
  auto guard = co_await pane.view_lock.lock();
  throw std::runtime_error("holder failed");
}

// The exception is swallowed here because the tests care only about the state it leaves in the
// lock.
void fail_while_holding_lease_lock(BrowserPane& pane) {
  try {
    auto access = pane.lease.lock();
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
}

TEST(UnusableLocks, ViewLockStopsBindAndReleaseForGood) {
  PaneHarness h;
  ASSERT_EQ(h.bind(), success());
  auto view = h.add_whatsapp_view();
  EXPECT_THROW(run_void(h.runtime, fail_while_holding_view_lock(*h.pane)), std::runtime_error);

  // The answer names profile b, so a bind that went ahead in spite of the poisoned lock would show
  // up as a changed profile below.
  h.scripted->answer_valid(profile_b, 60000);
  EXPECT_EQ(h.bind(), failure(msg::browser_failed));
  h.release();
  // The release gives up before it raises the generation, unlike with an unusable lease lock.
  EXPECT_EQ(h.pane->generation.load(), 0u);
  EXPECT_EQ(h.pane->current_profile(), profile_a);
  // One second past the 60 s lease, so the expiry task would have reason to act if it could take
  // the view lock.
  h.clock->jump(61s);
  run_void(h.runtime, run_lease_expiry(h.pane, h.shell, h.clock->now()));
  EXPECT_TRUE(h.stored_lease()) << "the expiry task ends without effect";
  EXPECT_TRUE(view->calls().empty());
}

TEST(UnusableLocks, LeaseLockHidesTheLeaseButReleaseStillCloses) {
  PaneHarness h;
  ASSERT_EQ(h.bind(), success());
  auto view = h.add_whatsapp_view();
  fail_while_holding_lease_lock(*h.pane);

  // Readers get no profile instead of an exception.
  EXPECT_FALSE(h.pane->current_profile());
  EXPECT_EQ(h.bind(), failure(msg::browser_failed));
  h.release();
  // Raising the generation and closing the view do not depend on the lease lock, so the release
  // still does both.
  EXPECT_EQ(h.pane->generation.load(), 1u);
  EXPECT_EQ(view->calls(), (std::vector<std::string>{"hide", "close"}));
  EXPECT_FALSE(h.pane->view_lock.poisoned());
}

TEST(Release, DropsTheLeaseClosesTheViewAndRaisesTheGeneration) {
  PaneHarness h;
  ASSERT_EQ(h.bind(), success());
  auto view = h.add_whatsapp_view();
  h.pane->loaded->store(true);
  h.release();
  EXPECT_FALSE(h.stored_lease());
  EXPECT_FALSE(h.pane->loaded->load());
  EXPECT_EQ(view->calls(), (std::vector<std::string>{"hide", "close"}));
  EXPECT_EQ(h.pane->generation.load(), 1u);

  // The navigation hook's entry point does the same as its own task.
  ASSERT_EQ(h.bind(), success());
  spawn_release(h.runtime, h.pane, h.shell);
  // The spawned task runs on its own, so its effects are polled for. The generation and the lease
  // are awaited separately, as one may be visible before the other.
  EXPECT_TRUE(eventually([&] { return h.pane->generation.load() == 2; }));
  EXPECT_TRUE(eventually([&] { return !h.stored_lease(); }));
}

// A release that completes while the request is in flight always wins over the bind.
TEST(BindRaces, ReleaseDuringTheRequestWins) {
  PaneHarness h;
  h.scripted->hold();
  auto pending = h.start_bind();
  // Once the request is recorded, the bind has passed the page guard and is waiting; a release
  // before that point would not overlap it.
  ASSERT_TRUE(h.scripted->wait_for_requests(1));
  h.release();
  h.scripted->open();
  // The page never changed, so the generation is what turns this bind away.
  EXPECT_EQ(pending.get(), failure(msg::session_switched));
  EXPECT_FALSE(h.stored_lease());
  EXPECT_EQ(h.clock->sleepers(), 0u) << "no expiry task for a bind that did not commit";
}

TEST(BindRaces, NavigationAwayDuringTheRequest) {
  PaneHarness h;
  h.scripted->hold();
  auto pending = h.start_bind();
  ASSERT_TRUE(h.scripted->wait_for_requests(1));
  // What the main window's navigation hook does on leaving the WhatsApp page.
  h.main_view->set_url(erp_url("/login"));
  spawn_release(h.runtime, h.pane, h.shell);
  ASSERT_TRUE(eventually([&] { return h.pane->generation.load() == 1; }));
  h.scripted->open();
  // Both reasons to refuse apply here, the changed page and the raised generation, and the page
  // decides the message.
  EXPECT_EQ(pending.get(), failure(msg::left_page));
  EXPECT_FALSE(h.stored_lease());
}

TEST(BindRaces, NavigationAwayAndBackDuringTheRequest) {
  PaneHarness h;
  h.scripted->hold();
  auto pending = h.start_bind();
  ASSERT_TRUE(h.scripted->wait_for_requests(1));
  h.main_view->set_url(erp_url("/login"));
  spawn_release(h.runtime, h.pane, h.shell);
  ASSERT_TRUE(eventually([&] { return h.pane->generation.load() == 1; }));
  // Back before the answer arrives, so looking at the page alone would miss the detour; the
  // generation still shows it.
  h.main_view->set_url(erp_url("/whatsapp"));
  h.scripted->open();
  EXPECT_EQ(pending.get(), failure(msg::session_switched));
  EXPECT_FALSE(h.stored_lease());
}

// Binds, releases and readers all at once; the sanitizer builds look for races here.
TEST(BindRaces, ConcurrentBindsAndReleasesSettleConsistently) {
  PaneHarness h;
  auto view = h.add_whatsapp_view();
  std::vector<std::future<Outcome>> binds;
  for (int i = 0; i < 40; ++i) {
    binds.push_back(h.start_bind());
    // Fourteen releases, at 0, 3 and so on up to 39, mixed in among the forty binds.
    if (i % 3 == 0) spawn_release(h.runtime, h.pane, h.shell);
    (void)h.pane->current_profile();
  }
  for (auto& bind : binds) {
    const auto outcome = bind.get();
    // Which binds are overtaken depends on scheduling, so both outcomes are accepted, but no
    // other.
    EXPECT_TRUE(outcome == success() || outcome == failure(msg::session_switched)) << outcome;
  }
  // All binds have finished by now, so nothing can store a new lease after this release.
  h.release();
  EXPECT_FALSE(h.stored_lease());
  EXPECT_FALSE(h.pane->view_lock.poisoned());
  EXPECT_FALSE(h.pane->lease.unusable());
}

TEST(InstallWhatsappBindCommand, SetsTheBody) {
  PaneHarness h;
  commands::CommandBodies bodies;
  install_whatsapp_bind_command(bodies, h.pane, h.shell, h.runtime);
  ASSERT_TRUE(bodies.whatsapp_bind);
  // The coroutine reaches its captures through the temporary lambda. That lambda lives to the end
  // of the full expression, and run_sync has the result before then.
  const auto result = quorin::testing::run_sync(h.runtime, [&]() -> asio::awaitable<Outcome> {
    commands::WhatsappBindArgs args{ticket_a};
    commands::CallContext context{h.main_view};
    auto task = bodies.whatsapp_bind(std::move(args), std::move(context));
    const commands::Result result = co_await std::move(task);
    co_return outcome_of(result);
  }());
  EXPECT_EQ(result, success());
  EXPECT_EQ(h.pane->current_profile(), profile_a);
}

}  // namespace
}  // namespace quorin::whatsapp_browser::test
