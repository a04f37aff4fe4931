#pragma once
// How often a crashed view is brought back by itself: a page that takes its process down on every
// load must not loop. Not thread-safe; the owner serialises calls.
#include <chrono>
#include <cstddef>
#include <deque>

namespace quorin::runtime {

class RestartBudget {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  using duration = std::chrono::steady_clock::duration;

  explicit RestartBudget(std::size_t limit = 3, duration window = std::chrono::minutes(1))
      : limit_(limit), window_(window) {}

  // Records a crash at `now`. False once `limit` crashes fall within one `window`: the view is then
  // left alone until someone asks for it again.
  bool record_crash(time_point now) {
    crashes_.push_back(now);
    while (!crashes_.empty() && now - crashes_.front() >= window_) crashes_.pop_front();
    return crashes_.size() < limit_;
  }

  void clear() { crashes_.clear(); }

 private:
  std::size_t limit_;
  duration window_;
  std::deque<time_point> crashes_;
};

}  // namespace quorin::runtime
