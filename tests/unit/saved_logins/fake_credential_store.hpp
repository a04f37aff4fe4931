/*
 * Keeps secrets in a map and lets a test choose which operations fail, throw or trigger a
 * callback. Each get, set and remove takes the lock and logs itself before looking at the failure
 * flags, so failed calls appear in the log too. put and secret_of reach the same map without
 * logging, for preparing and inspecting state around the call under test.
 */
#pragma once
// In-memory credential store with failure injection and a call log.
#include "saved_logins/credentials.hpp"

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorin::testing {

class FakeCredentialStore : public saved_logins::CredentialStore {
 public:
  using Status = saved_logins::CredentialStatus;

  saved_logins::CredentialLookup get(const std::string& account) override {
    std::lock_guard lock(mutex_);
    note("get " + account);
    // Checked before get_fails, so the exception wins when both are set.
    if (throw_on_get) throw std::runtime_error("store exploded");
    if (get_fails) return {Status::failure, {}};
    const auto found = entries_.find(account);
    if (found == entries_.end()) return {Status::no_entry, {}};
    return {Status::ok, found->second};
  }
  Status set(const std::string& account, const std::string& secret) override {
    std::lock_guard lock(mutex_);
    note("set " + account);
    // A failed set leaves any earlier secret for the account in place.
    if (set_fails) return Status::failure;
    entries_[account] = secret;
    return Status::ok;
  }
  Status remove(const std::string& account) override {
    std::lock_guard lock(mutex_);
    note("remove " + account);
    if (remove_fails) return Status::failure;
    return entries_.erase(account) ? Status::ok : Status::no_entry;
  }

  // Test controls; set them before the call under test.
  bool get_fails = false, set_fails = false, remove_fails = false, throw_on_get = false;
  // Runs inside note while mutex_ is held, so it must not call back into this store: the mutex is
  // not recursive.
  std::function<void()> on_call;

  void put(const std::string& account, const std::string& secret) {
    std::lock_guard lock(mutex_);
    entries_[account] = secret;
  }
  std::optional<std::string> secret_of(const std::string& account) const {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(account);
    return found == entries_.end() ? std::nullopt : std::optional(found->second);
  }
  // "get a@b.c", "set a@b.c", "remove a@b.c" in call order; the secrets are never recorded.
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  // The caller must already hold mutex_. If on_call throws, the call stays logged but the
  // operation does not take place.
  void note(std::string call) {
    calls_.push_back(std::move(call));
    if (on_call) on_call();
  }

  mutable std::mutex mutex_;
  std::map<std::string, std::string> entries_;
  std::vector<std::string> calls_;
};

}  // namespace quorin::testing
