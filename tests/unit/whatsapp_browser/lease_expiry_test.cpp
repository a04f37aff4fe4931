/*
 * Checks the instant at which a stored lease stops counting and which task takes it away. The
 * tests bind through PaneHarness with a scripted lease length, then move the manual clock: jump()
 * lets a lease lapse without waking its task, while advance() wakes it. Where the order of tasks
 * matters, run_lease_expiry is called directly with a deadline that has already come.
 */
#include "pane_harness.hpp"
#include "whatsapp_browser/lease_expiry.hpp"

#include <gtest/gtest.h>

namespace quorin::whatsapp_browser::test {
namespace {

TEST(CurrentProfile, AbsentFromTheExactEndOnButNotRemoved) {
  PaneHarness h;
  h.scripted->answer_valid(profile_a, 30000);
  const auto t0 = h.clock->now();
  ASSERT_EQ(h.bind(), success());

  // The lease covers its start but not its end: at 30 s minus 1 ns the profile is there, and at 30
  // s exactly it is gone.
  h.clock->jump(30s - 1ns);
  EXPECT_EQ(h.pane->current_profile(), profile_a);
  h.clock->jump(1ns);
  ASSERT_EQ(h.clock->now(), t0 + 30s);
  EXPECT_FALSE(h.pane->current_profile());
  EXPECT_TRUE(h.stored_lease()) << "lapsed, but only the expiry task removes it";
}

TEST(LeaseExpiry, UnrenewedLeaseIsRemovedAndTheViewClosed) {
  PaneHarness h;
  h.scripted->answer_valid(profile_a, 30000);
  ASSERT_EQ(h.bind(), success());
  auto view = h.add_whatsapp_view();
  h.pane->loaded->store(true);

  h.clock->advance(29s);
  EXPECT_EQ(h.clock->sleepers(), 1u);
  h.clock->advance(1s);
  EXPECT_TRUE(eventually([&] { return !h.stored_lease(); }));
  EXPECT_TRUE(eventually([&] { return view->closed(); }));
  EXPECT_FALSE(h.pane->loaded->load());
  EXPECT_EQ(h.pane->generation.load(), 0u) << "expiry is not a release";
}

TEST(LeaseExpiry, RenewedLeaseSurvivesTheOlderTask) {
  PaneHarness h;
  h.scripted->answer_valid(profile_a, 30000);
  const auto t0 = h.clock->now();
  ASSERT_EQ(h.bind(), success());
  auto view = h.add_whatsapp_view();
  h.clock->jump(10s);
  ASSERT_EQ(h.bind(), success());  // now ends at t0 + 40 s

  // The first bind's task, run to completion at its own deadline.
  h.clock->jump(20s);
  // The stored lease now ends at 40 s, so a task waking at 30 s must look at the lease again
  // instead of trusting its own deadline.
  run_void(h.runtime, run_lease_expiry(h.pane, h.shell, t0 + 30s));
  EXPECT_EQ(h.pane->current_profile(), profile_a);
  EXPECT_TRUE(view->calls().empty());

  // The renewal's own task removes it.
  h.clock->advance(10s);
  EXPECT_TRUE(eventually([&] { return !h.stored_lease(); }));
  EXPECT_TRUE(eventually([&] { return view->closed(); }));
}

TEST(LeaseExpiry, ShortenedRenewalIsRemovedByWhicheverTaskWakesAfterIt) {
  PaneHarness h;
  const auto t0 = h.clock->now();
  h.scripted->answer_valid(profile_a, 120000);
  ASSERT_EQ(h.bind(), success());
  h.scripted->answer_valid(profile_a, 30000);
  ASSERT_EQ(h.bind(), success());  // ends at t0 + 30 s, before the first task's deadline

  h.clock->jump(2min);
  // The lease ended at 30 s, well before this 2 min deadline, and must still be removed.
  run_void(h.runtime, run_lease_expiry(h.pane, h.shell, t0 + 2min));
  EXPECT_FALSE(h.stored_lease());
}

}  // namespace
}  // namespace quorin::whatsapp_browser::test
