#include "platform/linux/default_handler.hpp"

#include <gio/gio.h>

#include <memory>

namespace quorin::platform {

void DefaultHandlerOpener::open(const std::string& url) {
  // Off the caller's thread (the UI thread, for the window's hooks): finding and starting the
  // handler reads the desktop's MIME associations and may start a process. Fire and forget: a
  // missing or failing handler is not reported to anyone.
  GTask* task = g_task_new(nullptr, nullptr, nullptr, nullptr);
  g_task_set_task_data(task, g_strdup(url.c_str()), g_free);
  g_task_run_in_thread(task, [](GTask*, gpointer, gpointer data, GCancellable*) {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(static_cast<const char*>(data), nullptr, &error)) g_clear_error(&error);
  });
  g_object_unref(task);
}

}  // namespace quorin::platform
