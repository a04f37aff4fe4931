/*
 * Carries a page call from the access check to its reply. The calling thread checks the name, the
 * caller and its current URL, and draws a ticket for whatsapp_view; waiting, decoding and the body
 * then run in a task spawned on the runtime. The task shares ownership of the bodies and the gate,
 * so it never reaches back into the registry. Refusals, decoding errors and absent bodies all
 * arrive at the page as a failed Result.
 */
#include "commands/command_registry.hpp"

#include <exception>
#include <utility>

namespace quorin::commands {

namespace {

// A decoding message is returned before the body is looked at, so bad arguments are reported even
// for a command that has no body.
template <class Args>
asio::awaitable<Result> run_body(Command command, const Body<Args>& body, Decoded<Args> decoded,
                                 CallContext context) {
  if (auto* message = std::get_if<std::string>(&decoded)) co_return Result::fail(std::move(*message));
  // Calling an empty std::function would throw, and the page would then read "failed" instead of
  // "not available".
  if (!body) co_return Result::fail(unavailable_message(command_name(command)));
  co_return co_await body(std::move(std::get<Args>(decoded)), std::move(context));
}

// `bodies` is taken by value so that the coroutine frame owns it: `b`, and the body reference
// given to run_body, must stay valid across every suspension.
asio::awaitable<Result> run_command(Command command, std::shared_ptr<const CommandBodies> bodies,
                                    RawArgs args, CallContext context) {
  const CommandBodies& b = *bodies;
  switch (command) {
    case Command::saved_logins:
      co_return co_await run_body(command, b.saved_logins, decode_saved_logins(args), std::move(context));
    case Command::saved_login_read:
      co_return co_await run_body(command, b.saved_login_read, decode_saved_login_read(args), std::move(context));
    case Command::saved_login_write:
      co_return co_await run_body(command, b.saved_login_write, decode_saved_login_write(args), std::move(context));
    case Command::saved_login_remove:
      co_return co_await run_body(command, b.saved_login_remove, decode_saved_login_remove(args),
                                  std::move(context));
    case Command::whatsapp_bind:
      co_return co_await run_body(command, b.whatsapp_bind, decode_whatsapp_bind(args), std::move(context));
    case Command::whatsapp_view:
      co_return co_await run_body(command, b.whatsapp_view, decode_whatsapp_view(args), std::move(context));
    case Command::whatsapp_assist:
      co_return co_await run_body(command, b.whatsapp_assist, decode_whatsapp_assist(args), std::move(context));
  }
  // Reached only by a value outside the enumerators.
  co_return Result::fail(not_found_message(command_name(command)));
}

}  // namespace

CommandRegistry::CommandRegistry(runtime::Runtime& runtime, CommandBodies bodies, const AccessRules& rules)
    : runtime_(runtime), bodies_(std::make_shared<const CommandBodies>(std::move(bodies))), rules_(rules) {}

void CommandRegistry::invoke(Invocation call, Reply reply) {
  const auto command = find_command(call.command);
  const auto& caller = call.context.caller;
  // A call with no web view, or from a view with no current URL, is refused just like one without
  // permission.
  const auto page_url = caller ? caller->current_url() : std::nullopt;
  // Only the seven names can ever be granted, so an unknown name fails the access check first.
  if (!command || !page_url || !rules_.allows(*command, caller->label(), *page_url)) {
    reply(Result::fail(not_allowed_message(call.command)));
    return;
  }
  // View requests must take effect in the order the page issued them; the pool may start their
  // tasks in any order, so the ticket is taken here, where they arrive one by one.
  const std::uint64_t ticket = *command == Command::whatsapp_view ? view_order_->take_ticket() : 0;
  // `call` is moved into the task here, so `caller`, a reference into it, must not be used below.
  auto task = [command = *command, bodies = bodies_, call = std::move(call), reply = std::move(reply),
               order = view_order_, ticket]() mutable -> asio::awaitable<void> {
    // Result has no default constructor, so it starts as a failure that both the try and the catch
    // overwrite.
    Result result = Result::fail(unavailable_message(command_name(command)));
    // Tickets start at 1, so 0 marks a command that takes no part in the ordering.
    if (ticket) {
      co_await order->wait_turn(ticket);
      // Made only after the wait, because a Turn passes its ticket when destroyed. If 3 passed
      // while 2 still waited, passed_ would become 3, the gate would look for 4, and 2 would not
      // be woken.
      call.context.turn = std::make_shared<ArrivalGate::Turn>(*order, ticket);
    }
    try {
      result = co_await run_command(command, bodies, std::move(call.args), std::move(call.context));
    } catch (const std::exception&) {
      // A body that throws has failed; the page still gets exactly one settled promise.
      result = Result::fail("Command " + std::string(command_name(command)) + " failed");
    }
    // Kept outside the try, so an exception from the reply itself cannot lead to a second reply.
    reply(std::move(result));
  };
  runtime_.spawn(std::move(task));
}

std::string not_found_message(std::string_view command_name) {
  return "Command " + std::string(command_name) + " not found";
}

std::string unavailable_message(std::string_view command_name) {
  return "Command " + std::string(command_name) + " is not available in this build";
}

}  // namespace quorin::commands
