#include "saved_logins/saved_login_jobs.hpp"

#include "saved_logins/index_file.hpp"
#include "saved_logins/messages.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace quorin::saved_logins {

namespace {

using commands::Result;

Result unavailable() { return Result::fail(std::string(store_unavailable_message)); }

bool listed(const AccountList& accounts, const std::string& email) {
  return std::find(accounts.begin(), accounts.end(), email) != accounts.end();
}

}  // namespace

Result list_job(const JobContext& context) {
  const auto guard = context.state->lock.lock();
  if (!guard) return unavailable();
  const auto accounts = load_index(context.index_path);
  if (!accounts) return unavailable();
  return Result::ok(*accounts);
}

Result read_job(const JobContext& context, const std::string& email) {
  const auto guard = context.state->lock.lock();
  if (!guard) return unavailable();
  const auto accounts = load_index(context.index_path);
  if (!accounts) return unavailable();
  // An entry for an address that is not listed is never looked at.
  if (!listed(*accounts, email)) return Result::ok(nullptr);

  const auto lookup = context.store->get(email);
  switch (lookup.status) {
    case CredentialStatus::ok:
      break;
    case CredentialStatus::no_entry:
      return Result::ok(nullptr);
    case CredentialStatus::failure:
      return unavailable();
  }
  try {
    return Result::ok_json_text(nlohmann::json(lookup.secret).dump());
  } catch (const nlohmann::json::type_error&) {
    return unavailable();  // a secret someone else stored that is not UTF-8 text
  }
}

Result write_job(const JobContext& context, const std::string& email, const std::string& password) {
  const auto guard = context.state->lock.lock();
  if (!guard) return unavailable();
  auto accounts = load_index(context.index_path);
  if (!accounts) return unavailable();

  if (context.store->set(email, password) != CredentialStatus::ok) return unavailable();
  if (listed(*accounts, email)) return Result::ok(nullptr);

  accounts->push_back(email);
  std::sort(accounts->begin(), accounts->end());  // std::string compares bytes as unsigned
  if (!save_index(context.index_path, *accounts)) {
    // An unlisted credential would be unreachable; take it back out (best effort).
    context.store->remove(email);
    return unavailable();
  }
  return Result::ok(nullptr);
}

Result remove_job(const JobContext& context, const std::string& email) {
  const auto guard = context.state->lock.lock();
  if (!guard) return unavailable();
  auto accounts = load_index(context.index_path);
  if (!accounts) return unavailable();
  // An entry for an address that is not listed stays where it is.
  if (!listed(*accounts, email)) return Result::ok(nullptr);

  if (context.store->remove(email) == CredentialStatus::failure) return unavailable();
  std::erase(*accounts, email);
  if (!save_index(context.index_path, *accounts)) return unavailable();
  return Result::ok(nullptr);
}

}  // namespace quorin::saved_logins
