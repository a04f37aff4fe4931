#include "saved_logins/saved_login_commands.hpp"

#include "quorin/build_config.hpp"
#include "saved_logins/email.hpp"
#include "saved_logins/index_file.hpp"
#include "saved_logins/login_page_guard.hpp"
#include "saved_logins/messages.hpp"
#include "saved_logins/saved_login_jobs.hpp"

#include <optional>
#include <string>
#include <utility>

namespace quorin::saved_logins {

static_assert(credential_service.starts_with(build::identifier), "credential entries are named after the app");

namespace {

using commands::CallContext;
using commands::Result;

Result fail(std::string_view message) { return Result::fail(std::string(message)); }

struct Wiring {
  std::shared_ptr<SavedLoginState> state;
  runtime::Runtime* runtime;
  std::shared_ptr<CredentialStore> store;
  std::filesystem::path local_data_directory;

  // Empty when the data directory was not resolved; a relative path would depend on the working
  // directory and is treated the same.
  std::optional<JobContext> job_context() const {
    if (local_data_directory.empty() || !local_data_directory.is_absolute()) return std::nullopt;
    return JobContext{state, store, local_data_directory / index_file_name};
  }
};

enum class JobKind { list, read, write, remove };

struct JobRequest {
  JobKind kind;
  JobContext context;
  std::string email;
  std::string password;
};

Result perform(const JobRequest& request) {
  switch (request.kind) {
    case JobKind::list:
      return list_job(request.context);
    case JobKind::read:
      return read_job(request.context, request.email);
    case JobKind::write:
      return write_job(request.context, request.email, request.password);
    case JobKind::remove:
      return remove_job(request.context, request.email);
  }
  return fail(store_unavailable_message);
}

// Awaits the job on the blocking pool. A job that does not complete (it threw, or the wait was
// cancelled) is reported as the store being unavailable.
asio::awaitable<Result> run_job(runtime::Runtime& runtime, JobRequest request) {
  // GCC 12 destroys a temporary with a non-trivial destructor twice when it is created inside a
  // co_await expression, and run_blocking builds one from its job. So the job captures only a
  // pointer into this frame, which outlives the wait, and nothing else here is a temporary.
  const JobRequest* pending = &request;
  std::optional<Result> result;
  try {
    result = co_await runtime.run_blocking([pending]() -> std::optional<Result> { return perform(*pending); });
  } catch (...) {
  }
  if (!result) co_return fail(store_unavailable_message);
  co_return std::move(*result);
}

asio::awaitable<Result> list_command(Wiring wiring, CallContext context) {
  if (!login_page_guard_passes(context.caller.get(), LoginPages::login_or_change_password))
    co_return fail(wrong_page_message);
  auto job = wiring.job_context();
  if (!job) co_return fail(store_unavailable_message);
  JobRequest request{JobKind::list, std::move(*job), {}, {}};
  co_return co_await run_job(*wiring.runtime, std::move(request));
}

asio::awaitable<Result> read_command(Wiring wiring, commands::SavedLoginReadArgs args, CallContext context) {
  auto email = normalise_email(args.email);
  if (!email) co_return fail(invalid_email_message);
  if (!login_page_guard_passes(context.caller.get(), LoginPages::login_only)) co_return fail(wrong_page_message);
  auto job = wiring.job_context();
  if (!job) co_return fail(store_unavailable_message);
  JobRequest request{JobKind::read, std::move(*job), std::move(*email), {}};
  co_return co_await run_job(*wiring.runtime, std::move(request));
}

asio::awaitable<Result> write_command(Wiring wiring, commands::SavedLoginWriteArgs args, CallContext context) {
  auto email = normalise_email(args.email);
  if (!email) co_return fail(invalid_email_message);
  if (!password_acceptable(args.password)) co_return fail(password_rejected_message);
  if (!login_page_guard_passes(context.caller.get(), LoginPages::login_or_change_password))
    co_return fail(wrong_page_message);
  auto job = wiring.job_context();
  if (!job) co_return fail(store_unavailable_message);
  JobRequest request{JobKind::write, std::move(*job), std::move(*email), std::move(args.password)};
  co_return co_await run_job(*wiring.runtime, std::move(request));
}

asio::awaitable<Result> remove_command(Wiring wiring, commands::SavedLoginRemoveArgs args, CallContext context) {
  auto email = normalise_email(args.email);
  if (!email) co_return fail(invalid_email_message);
  if (!login_page_guard_passes(context.caller.get(), LoginPages::login_only)) co_return fail(wrong_page_message);
  auto job = wiring.job_context();
  if (!job) co_return fail(store_unavailable_message);
  JobRequest request{JobKind::remove, std::move(*job), std::move(*email), {}};
  co_return co_await run_job(*wiring.runtime, std::move(request));
}

}  // namespace

void install_saved_login_commands(commands::CommandBodies& bodies, std::shared_ptr<SavedLoginState> state,
                                  runtime::Runtime& runtime, std::shared_ptr<CredentialStore> store,
                                  std::filesystem::path local_data_directory) {
  const Wiring wiring{std::move(state), &runtime, std::move(store), std::move(local_data_directory)};
  // Each body hands its own copy of the wiring to a coroutine, so nothing refers to the lambda.
  bodies.saved_logins = [wiring](commands::SavedLoginsArgs, CallContext context) {
    return list_command(wiring, std::move(context));
  };
  bodies.saved_login_read = [wiring](commands::SavedLoginReadArgs args, CallContext context) {
    return read_command(wiring, std::move(args), std::move(context));
  };
  bodies.saved_login_write = [wiring](commands::SavedLoginWriteArgs args, CallContext context) {
    return write_command(wiring, std::move(args), std::move(context));
  };
  bodies.saved_login_remove = [wiring](commands::SavedLoginRemoveArgs args, CallContext context) {
    return remove_command(wiring, std::move(args), std::move(context));
  };
}

}  // namespace quorin::saved_logins
