/*
 * Gives GLib memory C++ ownership. A reference handle is move-only: it takes over a reference the
 * caller owns, or adds one to a borrowed object, and drops it on reset or destruction. Null is
 * accepted throughout.
 */
#pragma once
// Owning handles for GLib memory: a GObject reference and g_free'd strings.
#include <glib-object.h>

#include <memory>
#include <utility>

namespace quorin::platform::gtk {

// Owning reference to a GObject.
template <class T>
class Ref {
 public:
  Ref() = default;
  // Does not raise the count: a borrowed pointer passed here would be released once too often, so
  // wrap it with `add`.
  explicit Ref(T* adopted) : p_(adopted) {}
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  Ref& operator=(Ref&& o) noexcept {
    reset();
    p_ = std::exchange(o.p_, nullptr);
    return *this;
  }
  ~Ref() { reset(); }
  static Ref add(T* p) { return Ref(p ? static_cast<T*>(g_object_ref(p)) : nullptr); }
  void reset() {
    if (p_) g_object_unref(p_);
    p_ = nullptr;
  }
  T* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};
using GChars = std::unique_ptr<char, GFreeDeleter>;

}  // namespace quorin::platform::gtk
