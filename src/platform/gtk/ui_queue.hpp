#pragma once
// The queue that carries work from any thread to the UI thread, in order.
#include <glib.h>

#include <deque>
#include <functional>
#include <mutex>

namespace quorin::platform::gtk {

// Work for the UI thread, run strictly in the order it was queued, from whichever thread.
class UiQueue {
 public:
  void post(std::function<void()> task);

 private:
  static gboolean drain(gpointer self_ptr);

  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  bool scheduled_ = false;
};

}  // namespace quorin::platform::gtk
