// The bind exchange against a real HTTPS server (tools/fake-erp/bind-server.mjs).
#include "bind_server_fixture.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>

namespace quorin::whatsapp_browser::test {
namespace {

namespace msg = bind_messages;

TEST_F(BindExchangeTest, AcceptedTicketGivesTheServersLease) {
  auto h = harness();
  const std::string ticket = "0123456789abcdef" + std::string(48, 'e');
  const auto t0 = h->clock->now();
  // The server answers 2xx only to the exact request form: compact JSON, its content type, no
  // cookie and no authorization header.
  EXPECT_EQ(h->bind(ticket), success());
  EXPECT_EQ(h->pane->current_profile(), ticket.substr(0, 32));
  EXPECT_EQ(h->stored_lease()->expires_at, t0 + 60s);
}

TEST_F(BindExchangeTest, ServerAnswersMapToTheirMessages) {
  struct Case {
    std::string_view code;
    Outcome expected;
    std::chrono::milliseconds lease{0};
  };
  const std::vector<Case> cases = {
      {"00000302", failure(msg::session_expired)},  // not followed
      {"00000401", failure(msg::session_expired)},
      {"00000403", failure(msg::session_expired)},
      {"00000500", failure(msg::session_expired)},
      {"0000a001", failure(msg::unreadable)},  // an HTML page
      {"0000a003", failure(msg::unreadable)},  // empty body
      {"0000a004", success(), 60000ms},        // 65536 bytes: the limit
      {"0000a005", failure(msg::unreadable)},  // 65537 bytes
      {"0000a002", failure(msg::bad_profile)},  // a JSON array
      {"0000b001", failure(msg::bad_profile)},  // missing
      {"0000b002", failure(msg::bad_profile)},  // upper-case letter
      {"0000b003", failure(msg::bad_profile)},  // 31 characters
      {"0000b004", failure(msg::bad_profile)},  // 33 characters
      {"0000b005", failure(msg::bad_profile)},  // a number
      {"0000b006", failure(msg::bad_profile)},  // profile and leaseMs both bad: profile first
      {"0000c001", failure(msg::bad_lease)},    // missing
      {"0000c002", failure(msg::bad_lease)},    // 29999
      {"0000c003", failure(msg::bad_lease)},    // 120001
      {"0000c004", failure(msg::bad_lease)},    // 60000.5
      {"0000c005", failure(msg::bad_lease)},    // 6e4
      {"0000c006", failure(msg::bad_lease)},    // -1
      {"0000c007", failure(msg::bad_lease)},    // "60000"
      {"0000c008", failure(msg::bad_lease)},    // 60000.0
      {"0000c101", success(), 30000ms},
      {"0000c102", success(), 120000ms},  // with members to ignore
  };
  auto h = harness();
  for (const auto& c : cases) {
    h->release();  // start every case from no lease
    const auto t0 = h->clock->now();
    EXPECT_EQ(h->bind(special_ticket(c.code)), c.expected) << c.code;
    const auto lease = h->stored_lease();
    ASSERT_EQ(lease.has_value(), c.expected.ok) << c.code;
    if (lease) {
      EXPECT_EQ(lease->profile, std::string(32, 'a'));
      EXPECT_EQ(lease->expires_at, t0 + c.lease) << c.code;
    }
  }
}

TEST(BindClient, OnlyHttpsOrigins) {
  for (const char* origin : {"http://127.0.0.1:1", "ftp://127.0.0.1", "127.0.0.1:443", ""}) {
    EXPECT_TRUE(std::holds_alternative<std::string>(BindClient::create({origin, {}, nullptr}))) << origin;
  }
}

TEST_F(BindExchangeTest, UntrustedCertificateIsNoResponse) {
  // The system's CAs do not know the test CA: verification must refuse the server. By another of
  // its names than the other tests use, so that no TLS session they left can be resumed.
  PaneHarness h(make_client("https://localhost:" + std::to_string(server_->port()), {}));
  EXPECT_EQ(h.bind(), failure(msg::service_unavailable));
}

TEST_F(BindExchangeTest, WrongHostNameIsNoResponse) {
  // The certificate names 127.0.0.1 and localhost only; ::ffff:127.0.0.1 is neither.
  PaneHarness h(make_client("https://[::ffff:127.0.0.1]:" + std::to_string(server_->port()), test_ca_dir + "/ca.pem"));
  EXPECT_EQ(h.bind(), failure(msg::service_unavailable));
}

TEST(BindExchangeOldTls, TlsBelowOneTwoIsNoResponse) {
  // The server speaks TLS 1.1 only, which the TLS library itself would still accept.
  BindServer old({"--tls", "TLSv1.1"});
  ASSERT_NE(old.port(), 0) << "the bind server did not start";
  PaneHarness h(make_client(old.origin(), test_ca_dir + "/ca.pem"));
  EXPECT_EQ(h.bind(), failure(msg::service_unavailable));
}

TEST_F(BindExchangeTest, RefusedConnectionIsNoResponse) {
  // A port that was free a moment ago and has nobody listening.
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), size), 0);
  ASSERT_EQ(getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size), 0);
  close(probe);
  PaneHarness h(make_client("https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)), test_ca_dir + "/ca.pem"));
  EXPECT_EQ(h.bind(), failure(msg::service_unavailable));
}

// The desktop's answer for the bind URL, and what it was asked.
struct FixedProxies final : platform::ProxyResolver {
  explicit FixedProxies(std::vector<std::string> answer) : answer(std::move(answer)) {}
  std::vector<std::string> proxies_for(const std::string& url) override {
    asked.push_back(url);
    return answer;
  }
  std::vector<std::string> answer;
  std::vector<std::string> asked;
};

TEST_F(BindExchangeTest, TakesTheDesktopsProxyForTheBindUrl) {
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), size), 0);
  ASSERT_EQ(getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size), 0);
  close(probe);
  const std::string nobody = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  const struct {
    std::vector<std::string> answer;
    bool binds;
  } cases[] = {
      {{"direct://"}, true},
      {{}, true},                         // the lookup failed: direct, as GIO itself does
      {{"ftp://proxy.example:21"}, false},  // no kind the network stack speaks: no way out
      {{"ftp://proxy.example:21", "direct://"}, true},
      {{nobody}, false},  // the proxy is really used: nobody listens there
      {{nobody, "direct://"}, true},  // the next way out, as the web views try them
  };
  for (const auto& c : cases) {
    auto proxies = std::make_shared<FixedProxies>(c.answer);
    PaneHarness h(make_client(server_->origin(), test_ca_dir + "/ca.pem", proxies));
    EXPECT_EQ(h.bind(), c.binds ? success() : failure(msg::service_unavailable)) << ::testing::PrintToString(c.answer);
    // Asked for the server, as the views' network stack asks.
    EXPECT_EQ(proxies->asked, std::vector<std::string>{server_->origin()});
  }

  // The environment's proxy variables play no part when the desktop says direct.
  const char* variables[] = {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"};
  for (const char* variable : variables) setenv(variable, nobody.c_str(), 1);
  PaneHarness direct(make_client(server_->origin(), test_ca_dir + "/ca.pem",
                                 std::make_shared<FixedProxies>(std::vector<std::string>{"direct://"})));
  EXPECT_EQ(direct.bind(), success());
  for (const char* variable : variables) unsetenv(variable);
}

TEST_F(BindExchangeTest, TicketsAppearInNoOutput) {
  const std::vector<std::string> tickets = {"feedc0de" + std::string(56, '7'), special_ticket("00000401"),
                                            special_ticket("0000a001"), special_ticket("0000c005")};
  auto h = harness();
  PaneHarness unreachable(make_client("https://127.0.0.1:1", test_ca_dir + "/ca.pem"));
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  std::vector<Outcome> outcomes;
  for (const auto& ticket : tickets) {
    outcomes.push_back(h->bind(ticket));
    outcomes.push_back(unreachable.bind(ticket));
  }
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();
  for (const auto& ticket : tickets) {
    EXPECT_EQ(out.find(ticket), std::string::npos);
    EXPECT_EQ(err.find(ticket), std::string::npos);
    for (const auto& outcome : outcomes) EXPECT_EQ(outcome.text.find(ticket), std::string::npos);
  }
}

}  // namespace
}  // namespace quorin::whatsapp_browser::test
