// The UI queue: one idle source drains everything queued so far, batch by batch.
#include "platform/gtk/ui_queue.hpp"

#include <utility>

namespace quorin::platform::gtk {

void UiQueue::post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  tasks_.push_back(std::move(task));
  if (!scheduled_) {
    scheduled_ = true;
    g_idle_add_full(G_PRIORITY_DEFAULT, &UiQueue::drain, this, nullptr);
  }
}

gboolean UiQueue::drain(gpointer self_ptr) {
  auto* self = static_cast<UiQueue*>(self_ptr);
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(self->mutex_);
    batch.swap(self->tasks_);
  }
  for (auto& task : batch) task();
  std::lock_guard lock(self->mutex_);
  if (self->tasks_.empty()) {
    self->scheduled_ = false;
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace quorin::platform::gtk
