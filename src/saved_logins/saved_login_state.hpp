#pragma once
// The store's only in-memory state: one lock that serialises its jobs within the process. It
// carries no data; the index is read from disk on every call.
#include "runtime/poison_mutex.hpp"

namespace quorin::saved_logins {

struct SavedLoginState {
  runtime::PoisonMutex lock;
};

}  // namespace quorin::saved_logins
