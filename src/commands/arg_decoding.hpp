#pragma once
// Decoding of a call's named arguments, in each command's fixed key order; the first key that
// fails decides the message.
//
// Type errors read "invalid type: found <found>, expected <expected>" and length errors
// "invalid length: found <n>, expected <m>", with the JSON type names null, boolean, number,
// string, array and object.
#include "commands/command_args.hpp"
#include "commands/command_table.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <variant>

namespace quorin::commands {

// The arguments as the page sent them: a JSON value (normally an object; anything else has no
// members), or raw bytes, which carry no named members at all.
struct RawArgs {
  nlohmann::json value = nlohmann::json::object();
  bool bytes_payload = false;
};

template <class Args>
using Decoded = std::variant<Args, std::string>;  // the arguments, or the invalid-args message

Decoded<SavedLoginsArgs> decode_saved_logins(const RawArgs& raw);
Decoded<SavedLoginReadArgs> decode_saved_login_read(const RawArgs& raw);
Decoded<SavedLoginWriteArgs> decode_saved_login_write(const RawArgs& raw);
Decoded<SavedLoginRemoveArgs> decode_saved_login_remove(const RawArgs& raw);
Decoded<WhatsappBindArgs> decode_whatsapp_bind(const RawArgs& raw);
Decoded<WhatsappViewArgs> decode_whatsapp_view(const RawArgs& raw);
Decoded<WhatsappAssistArgs> decode_whatsapp_assist(const RawArgs& raw);

}  // namespace quorin::commands
