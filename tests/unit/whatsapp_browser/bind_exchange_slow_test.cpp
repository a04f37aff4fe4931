// The bind exchange's 8-second limit, once before the response head and once inside the body.
// The server waits 10 s in both cases, so only a client-side limit ends these exchanges.
#include "bind_server_fixture.hpp"

#include <gtest/gtest.h>

namespace quorin::whatsapp_browser::test {
namespace {

namespace msg = bind_messages;

TEST_F(BindExchangeTest, SlowHeadTimesOutAsNoResponse) {
  auto h = harness();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(h->bind(special_ticket("0000d001")), failure(msg::service_unavailable));
  EXPECT_GE(std::chrono::steady_clock::now() - start, bind_timeout - 100ms);
  EXPECT_FALSE(h->stored_lease());
}

TEST_F(BindExchangeTest, SlowBodyTimesOutAsUnreadable) {
  auto h = harness();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(h->bind(special_ticket("0000d002")), failure(msg::unreadable));
  EXPECT_GE(std::chrono::steady_clock::now() - start, bind_timeout - 100ms);
  EXPECT_FALSE(h->stored_lease());
}

}  // namespace
}  // namespace quorin::whatsapp_browser::test
