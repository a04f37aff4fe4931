#pragma once
// The exception barrier: nothing thrown by our code may unwind into GLib's C frames, which would
// end the process. Every UI-thread task and every signal handler runs inside one: an exception is
// logged and the handler answers its fallback.
#include <glib.h>

#include <exception>
#include <type_traits>
#include <utility>

namespace quorin::platform::gtk {

// Whether the caller runs on the UI thread (the owner of the default main context).
inline bool on_ui_thread() { return g_main_context_is_owner(g_main_context_default()); }

template <class F, class R = std::invoke_result_t<F>>
R barrier(const char* where, F&& f, R fallback) noexcept {
  try {
    return std::forward<F>(f)();
  } catch (const std::exception& error) {
    g_warning("%s: %s", where, error.what());
  } catch (...) {
    g_warning("%s: unknown exception", where);
  }
  return fallback;
}

template <class F>
void barrier(const char* where, F&& f) noexcept {
  try {
    std::forward<F>(f)();
  } catch (const std::exception& error) {
    g_warning("%s: %s", where, error.what());
  } catch (...) {
    g_warning("%s: unknown exception", where);
  }
}

}  // namespace quorin::platform::gtk
