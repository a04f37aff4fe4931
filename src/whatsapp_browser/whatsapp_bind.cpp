#include "whatsapp_browser/whatsapp_bind.hpp"

#include "whatsapp_browser/lease_expiry.hpp"
#include "whatsapp_browser/page_guard.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>

namespace quorin::whatsapp_browser {

namespace {

using commands::Result;

bool is_lower_hex(std::string_view text, std::size_t length) {
  return text.size() == length &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

Result fail(std::string_view message) { return Result::fail(std::string(message)); }

}  // namespace

bool is_bind_ticket(std::string_view ticket) { return is_lower_hex(ticket, 64); }

std::variant<BindAnswer, std::string_view> read_bind_answer(const std::string& body) {
  const auto json = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded()) return bind_messages::unreadable;
  if (!json.is_object()) return bind_messages::bad_profile;

  const auto profile = json.find("profile");
  if (profile == json.end() || !profile->is_string() || !is_lower_hex(profile->get_ref<const std::string&>(), 32))
    return bind_messages::bad_profile;

  // The parser types a number by its written form: only a token without sign, fraction or
  // exponent that fits 64 bits is "unsigned", so 60000.0, 6e4 and -1 are refused here.
  const auto lease = json.find("leaseMs");
  if (lease == json.end() || !lease->is_number_unsigned()) return bind_messages::bad_lease;
  const auto ms = lease->get<std::uint64_t>();
  if (ms < static_cast<std::uint64_t>(shortest_lease.count()) || ms > static_cast<std::uint64_t>(longest_lease.count()))
    return bind_messages::bad_lease;

  return BindAnswer{profile->get<std::string>(), std::chrono::milliseconds(ms)};
}

asio::awaitable<Result> whatsapp_bind(std::shared_ptr<BrowserPane> pane, platform::Shell& shell,
                                      runtime::Runtime& runtime, commands::WhatsappBindArgs args,
                                      commands::CallContext context) {
  // 1. The caller and the ticket's form; nothing is sent otherwise.
  if (!whatsapp_page_guard(context.caller.get()) || !is_bind_ticket(args.ticket))
    co_return fail(bind_messages::cannot_authorize);

  // 2. A release from here to the commit must win.
  const std::uint64_t start_generation = pane->generation.load();

  // 3. The exchange, on the blocking pool and with no lock held.
  // The job captures plain pointers only: GCC 12 destroys a job handed through run_blocking
  // twice, which is harmless only for trivially destructible captures. This frame keeps both
  // pointees alive until the job is done.
  const std::string request = nlohmann::json{{"ticket", std::move(args.ticket)}}.dump();
  BindTransport* client = pane->bind_client.get();
  const std::string* body = &request;
  const BindResponse response = co_await runtime.run_blocking([client, body] { return client->post(*body); });
  if (response.stage == BindResponse::Stage::no_response) co_return fail(bind_messages::service_unavailable);

  // 4. Any status outside 2xx, redirects included.
  if (response.status < 200 || response.status > 299) co_return fail(bind_messages::session_expired);

  // 5.-7. Body, profile, lease length.
  if (response.stage != BindResponse::Stage::complete) co_return fail(bind_messages::unreadable);
  auto read = read_bind_answer(response.body);
  if (auto* message = std::get_if<std::string_view>(&read)) co_return fail(*message);
  BindAnswer answer = std::move(std::get<BindAnswer>(read));

  // 8.
  const auto expires_at = pane->clock().now() + answer.lease_length;

  // 9. The main window may have left the WhatsApp page during the request.
  if (!whatsapp_page_guard(context.caller.get())) co_return fail(bind_messages::left_page);

  {
    // 10.
    auto view = co_await pane->view_lock.lock();
    if (!view) co_return fail(bind_messages::browser_failed);
    // 11.
    if (pane->generation.load() != start_generation) co_return fail(bind_messages::session_switched);
    // 12.
    auto access = pane->lease.lock();
    if (!access) co_return fail(bind_messages::browser_failed);
    auto& stored = **access;
    // 13. Another profile's view must not outlive its lease.
    if (!stored || stored->profile != answer.profile) {
      if (pane->close_view(shell, *view)) co_return fail(bind_messages::close_failed);
    }
    // 14. Replaces any previous lease, expired or not. The lease lock goes before view_lock.
    stored = Lease{std::move(answer.profile), expires_at};
  }

  // 15.
  spawn_lease_expiry(runtime, pane, shell, expires_at);
  co_return Result::ok(nullptr);
}

void install_whatsapp_bind_command(commands::CommandBodies& bodies, std::shared_ptr<BrowserPane> pane,
                                   platform::Shell& shell, runtime::Runtime& runtime) {
  bodies.whatsapp_bind = [pane = std::move(pane), &shell, &runtime](commands::WhatsappBindArgs args,
                                                                   commands::CallContext context) {
    return whatsapp_bind(pane, shell, runtime, std::move(args), std::move(context));
  };
}

}  // namespace quorin::whatsapp_browser
