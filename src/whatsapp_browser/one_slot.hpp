#pragma once
// Hands one value from a shell callback (UI thread) to a waiting coroutine (task runtime) without
// blocking either side.
#include <asio/experimental/concurrent_channel.hpp>

#include <atomic>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

namespace quorin::whatsapp_browser {

template <class T>
using OneSlotChannel = asio::experimental::concurrent_channel<void(asio::error_code, T)>;

// The sending end, held (shared) by the callback. It offers at most one value and never blocks.
// When there is no value to give, or the callback is destroyed without being called, it closes
// the channel, so the receiver stops waiting at once instead of hanging.
template <class T>
class OneSlotSender {
 public:
  explicit OneSlotSender(std::shared_ptr<OneSlotChannel<T>> channel) : channel_(std::move(channel)) {}
  OneSlotSender(const OneSlotSender&) = delete;
  OneSlotSender& operator=(const OneSlotSender&) = delete;
  ~OneSlotSender() {
    if (!offered_.exchange(true)) channel_->close();
  }

  void offer(std::optional<T> value) {
    if (offered_.exchange(true)) return;
    // A taken slot or a closed channel (the receiver stopped waiting) drops the value.
    if (!value || !channel_->try_send(asio::error_code{}, std::move(*value))) channel_->close();
  }

 private:
  std::shared_ptr<OneSlotChannel<T>> channel_;
  std::atomic<bool> offered_{false};
};

}  // namespace quorin::whatsapp_browser
