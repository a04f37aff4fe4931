#pragma once
// The monotonic clock the lease is measured on. An interface so tests can move time by hand
// instead of waiting for real 30-second leases.
#include <asio/awaitable.hpp>

#include <chrono>

namespace quorin::whatsapp_browser {

class PaneClock {
 public:
  using clock = std::chrono::steady_clock;
  using time_point = clock::time_point;
  using duration = clock::duration;

  virtual ~PaneClock() = default;
  virtual time_point now() const = 0;
  // Completes on the caller's executor once now() has reached `deadline`.
  virtual asio::awaitable<void> sleep_until(time_point deadline) = 0;
};

// std::chrono::steady_clock with an asio::steady_timer on the caller's executor.
class SteadyPaneClock final : public PaneClock {
 public:
  time_point now() const override { return clock::now(); }
  asio::awaitable<void> sleep_until(time_point deadline) override;
};

}  // namespace quorin::whatsapp_browser
