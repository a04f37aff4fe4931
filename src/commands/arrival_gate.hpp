#pragma once
// Lets calls through one at a time in the order they arrived (tickets 1, 2, 3…), however the
// task runtime happens to schedule them. A waiter holds no thread.
#include <asio/awaitable.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace quorin::commands {

class ArrivalGate {
 public:
  // Taken where calls arrive, in their order.
  std::uint64_t take_ticket() { return ++issued_; }

  // Resumes once every smaller ticket has passed.
  asio::awaitable<void> wait_turn(std::uint64_t ticket) {
    auto channel = std::make_shared<Channel>(co_await asio::this_coro::executor, 1);
    {
      std::lock_guard lock(mutex_);
      if (ticket <= passed_ + 1) co_return;
      waiting_[ticket] = channel;
    }
    (void)co_await channel->async_receive(asio::experimental::as_tuple(asio::use_awaitable));
  }

  // The holder of `ticket` is through: the next one may go.
  void pass(std::uint64_t ticket) {
    std::shared_ptr<Channel> next;
    {
      std::lock_guard lock(mutex_);
      if (ticket > passed_) passed_ = ticket;
      const auto found = waiting_.find(passed_ + 1);
      if (found == waiting_.end()) return;
      next = found->second;
      waiting_.erase(found);
    }
    next->try_send(asio::error_code{}, true);
  }

  // One call's place in the order: passed by the command once its own order is secured (it holds
  // its lock), or at the latest when the call ends, whatever way.
  class Turn {
   public:
    Turn(ArrivalGate& gate, std::uint64_t ticket) : gate_(&gate), ticket_(ticket) {}
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    ~Turn() { pass(); }
    void pass() {
      if (auto* gate = gate_.exchange(nullptr)) gate->pass(ticket_);
    }

   private:
    std::atomic<ArrivalGate*> gate_;
    std::uint64_t ticket_;
  };

 private:
  using Channel = asio::experimental::concurrent_channel<void(asio::error_code, bool)>;
  std::atomic<std::uint64_t> issued_{0};
  std::mutex mutex_;
  std::uint64_t passed_ = 0;
  std::map<std::uint64_t, std::shared_ptr<Channel>> waiting_;
};

}  // namespace quorin::commands
