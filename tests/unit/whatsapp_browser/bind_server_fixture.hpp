/*
 * Runs a child Node process as the HTTPS endpoint for bind tests and builds clients aimed at it.
 * The constructor blocks until the child prints its port; each failure on the way leaves the port
 * at 0 rather than throwing, so callers check it before using the origin. The gtest fixture shares
 * one server among the tests of a suite and gives each harness its own client.
 */
#pragma once
// Starts tools/fake-erp/bind-server.mjs over HTTPS with the test CA's server certificate on a free
// port of 127.0.0.1, and stops it again. The server also stops when its standard input closes, so
// it never outlives a crashed test.
#include "pane_harness.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

extern char** environ;

namespace quorin::whatsapp_browser::test {

inline const std::string test_ca_dir = QUORIN_TEST_CA_DIR;

class BindServer {
 public:
  // `extra`: more options of the server's.
  explicit BindServer(std::vector<std::string> extra = {}) {
    int out[2], in[2];
    // Close-on-exec keeps the parent's pipe ends out of the child; the dup2 copies on 0 and 1 lack
    // the flag and survive. A child holding in[1] would never see its own input close.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const std::string script = std::string(QUORIN_SOURCE_DIR) + "/tools/fake-erp/bind-server.mjs";
    const std::string cert = test_ca_dir + "/server.pem", key = test_ca_dir + "/server-key.pem";
    // The array borrows its strings, so script, cert, key and extra must outlive the spawn call.
    std::vector<const char*> argv = {QUORIN_NODE_EXECUTABLE, script.c_str(), "--cert", cert.c_str(),
                                     "--key",                key.c_str(),    "--port", "0"};
    for (const auto& option : extra) argv.push_back(option.c_str());
    argv.push_back(nullptr);
    const int spawned =
        posix_spawn(&pid_, QUORIN_NODE_EXECUTABLE, &actions, nullptr, const_cast<char**>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    // With this copy open, a child that exits early would give no end of file and the read loop
    // would wait out its poll.
    close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
    if (spawned != 0) {
      // posix_spawn leaves the pid unspecified on failure, and the destructor signals any positive
      // one.
      pid_ = -1;
      return;
    }
    std::string line;
    pollfd ready{stdout_, POLLIN, 0};
    // The line may arrive in pieces; the 20 s limit applies to each wait, not to the whole start.
    while (line.find('\n') == std::string::npos && poll(&ready, 1, 20000) == 1) {
      char buffer[64];
      const auto n = read(stdout_, buffer, sizeof buffer);
      if (n <= 0) break;
      line.append(buffer, static_cast<std::size_t>(n));
    }
    // The prefix is 10 characters, so "listening 40123" gives 40123.
    if (line.rfind("listening ", 0) == 0) port_ = std::atoi(line.c_str() + 10);
  }
  ~BindServer() {
    if (stdin_ >= 0) close(stdin_);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      // Reaps the child so that no zombie remains.
      waitpid(pid_, nullptr, 0);
    }
    if (stdout_ >= 0) close(stdout_);
  }
  BindServer(const BindServer&) = delete;
  BindServer& operator=(const BindServer&) = delete;

  int port() const { return port_; }
  std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1, stdout_ = -1;
  int port_ = 0;
};

// Special tickets of tools/fake-erp/bind-endpoint.mjs: 56 zeros and a code.
inline std::string special_ticket(std::string_view code) { return std::string(56, '0') + std::string(code); }

inline std::unique_ptr<BindClient> make_client(std::string origin, std::filesystem::path ca_file,
                                               std::shared_ptr<platform::ProxyResolver> proxies = nullptr) {
  auto created = BindClient::create({std::move(origin), std::move(ca_file), std::move(proxies)});
  // Marks the test failed but does not stop it; the null returned below makes PaneHarness use its
  // scripted transport.
  if (auto* error = std::get_if<std::string>(&created)) ADD_FAILURE() << *error;
  auto* client = std::get_if<std::unique_ptr<BindClient>>(&created);
  return client ? std::move(*client) : nullptr;
}

class BindExchangeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new BindServer; }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  // A fatal failure here keeps the test body from running.
  void SetUp() override { ASSERT_NE(server_->port(), 0) << "the bind server did not start"; }

  // A pane whose bind client trusts the test CA and talks to the local server.
  std::unique_ptr<PaneHarness> harness() {
    return std::make_unique<PaneHarness>(make_client(server_->origin(), test_ca_dir + "/ca.pem"));
  }

  static BindServer* server_;
};
inline BindServer* BindExchangeTest::server_ = nullptr;

}  // namespace quorin::whatsapp_browser::test
