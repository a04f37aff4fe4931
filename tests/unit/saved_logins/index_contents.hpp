#pragma once
// The two lists the crash-consistency writer alternates between: one short, one spanning many
// disk blocks, so a torn write would show.
#include "saved_logins/index_file.hpp"

#include <string>

namespace quorin::testing {

inline const saved_logins::AccountList& short_accounts() {
  static const saved_logins::AccountList accounts = {"a@x.com", "b@x.com"};
  return accounts;
}

inline const saved_logins::AccountList& long_accounts() {
  static const saved_logins::AccountList accounts = [] {
    saved_logins::AccountList list;
    for (int i = 0; i < 2000; ++i) list.push_back("user" + std::to_string(100000 + i) + "@example.com");
    return list;
  }();
  return accounts;
}

}  // namespace quorin::testing
