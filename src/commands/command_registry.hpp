#pragma once
// The native end of every page call: access check, dispatch, argument decoding, then the body
// as its own task on the runtime.
#include "commands/access_rules.hpp"
#include "commands/arg_decoding.hpp"
#include "commands/command_args.hpp"
#include "commands/result.hpp"
#include "runtime/runtime.hpp"

#include <asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <string>

namespace quorin::commands {

template <class Args>
using Body = std::function<asio::awaitable<Result>(Args, CallContext)>;

// One body per command, each bound to its managed state by whoever builds the application.
// A command without a body fails every call; it never reports success.
struct CommandBodies {
  Body<SavedLoginsArgs> saved_logins;
  Body<SavedLoginReadArgs> saved_login_read;
  Body<SavedLoginWriteArgs> saved_login_write;
  Body<SavedLoginRemoveArgs> saved_login_remove;
  Body<WhatsappBindArgs> whatsapp_bind;
  Body<WhatsappViewArgs> whatsapp_view;
  Body<WhatsappAssistArgs> whatsapp_assist;
};

struct Invocation {
  std::string command;
  RawArgs args;
  CallContext context;
};

// Called exactly once per invocation, on whichever thread settled it.
using Reply = std::function<void(Result)>;

class CommandRegistry {
 public:
  CommandRegistry(runtime::Runtime& runtime, CommandBodies bodies,
                  const AccessRules& rules = AccessRules::standard());

  void invoke(Invocation call, Reply reply);

 private:
  runtime::Runtime& runtime_;
  std::shared_ptr<const CommandBodies> bodies_;
  const AccessRules& rules_;
  std::shared_ptr<ArrivalGate> view_order_ = std::make_shared<ArrivalGate>();
};

// "Command " + name + " not found"
std::string not_found_message(std::string_view command_name);
// The failure of a command whose body is not part of this build.
std::string unavailable_message(std::string_view command_name);

}  // namespace quorin::commands
