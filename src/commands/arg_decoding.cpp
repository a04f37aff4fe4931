/*
 * Turns the raw arguments of one call into the typed struct of its command, or into a message
 * saying which key was wrong. Each public function passes decode a small function that reads its
 * keys through an ArgReader. The reader throws ArgError at the first bad key, and decode turns
 * that into the string side of the result. The order of the reads is therefore the order of the
 * checks, and moving a read can change which error a page sees.
 */
#include "commands/arg_decoding.hpp"

#include <optional>
#include <string_view>

namespace quorin::commands {

namespace {

using nlohmann::json;

// Thrown inside one decode call only, never past it.
struct ArgError {
  // The complete message, prefix included, since decode returns it unchanged.
  std::string reason;
};

// Holds a reference to the raw arguments and a view of the command name, so it must not outlive
// either; decode keeps it on the stack for one call.
class ArgReader {
 public:
  ArgReader(const RawArgs& raw, std::string_view command) : raw_(raw), command_(command) {}

  // Uses member rather than present, so an explicit null is not treated as absent: it fails with
  // "invalid type: found null, expected string", while a missing key gets the "missing required
  // key" text. An empty string is accepted.
  std::string required_string(std::string_view key) {
    const json* value = member(key);
    if (!value) fail(key, "command " + std::string(command_) + " missing required key " + std::string(key));
    if (!value->is_string()) fail(key, type_error(*value, "string"));
    return value->get<std::string>();
  }

  // Absent and null both give an empty optional, but a value of the wrong type still fails the
  // whole call.
  std::optional<std::string> optional_string(std::string_view key) {
    const json* value = present(key);
    if (!value) return std::nullopt;
    if (!value->is_string()) fail(key, type_error(*value, "string"));
    return value->get<std::string>();
  }

  // Accepts integers as well as fractions; integers beyond 2^53 may be rounded in the conversion
  // to double.
  std::optional<double> optional_number(std::string_view key) {
    const json* value = present(key);
    if (!value) return std::nullopt;
    if (!value->is_number()) fail(key, type_error(*value, "number"));
    return value->get<double>();
  }

  std::optional<bool> optional_boolean(std::string_view key) {
    const json* value = present(key);
    if (!value) return std::nullopt;
    if (!value->is_boolean()) fail(key, type_error(*value, "boolean"));
    return value->get<bool>();
  }

  // One bad element rejects the whole list, and the message names the list's key but not the
  // element's position. For example [[0,0,10,10],[1,2,3]] passes the first rectangle, then fails
  // with "invalid length: found 3, expected 4". An empty array gives an empty vector, which stays
  // distinct from an absent key.
  std::optional<std::vector<CoverRect>> optional_rectangles(std::string_view key) {
    const json* value = present(key);
    if (!value) return std::nullopt;
    if (!value->is_array()) fail(key, type_error(*value, "array"));
    std::vector<CoverRect> rects;
    rects.reserve(value->size());
    for (const json& element : *value) {
      if (!element.is_array()) fail(key, type_error(element, "array"));
      if (element.size() != 4)
        fail(key, "invalid length: found " + std::to_string(element.size()) + ", expected 4");
      CoverRect rect{};
      for (std::size_t i = 0; i < 4; ++i) {
        if (!element[i].is_number()) fail(key, type_error(element[i], "number"));
        rect[i] = element[i].get<double>();
      }
      rects.push_back(rect);
    }
    return rects;
  }

  // Checks only that the value is an array; the elements are copied as they are, whatever their
  // types.
  std::optional<json> optional_list(std::string_view key) {
    const json* value = present(key);
    if (!value) return std::nullopt;
    if (!value->is_array()) fail(key, type_error(*value, "array"));
    return *value;
  }

  std::optional<json> optional_value(std::string_view key) {
    const json* value = present(key);
    if (!value) return std::nullopt;
    return *value;
  }

 private:
  // The member, or null when absent. A bytes payload has no members: any key fails.
  const json* member(std::string_view key) {
    // Tested before anything else, so even an optional key fails on a bytes payload instead of
    // counting as absent.
    if (raw_.bytes_payload)
      fail(key, "command " + std::string(command_) + " expected a value for key " + std::string(key) +
                    " but the IPC call used a bytes payload");
    // With a value that is not an object, required keys are reported as missing and optional ones
    // come back empty.
    if (!raw_.value.is_object()) return nullptr;
    const auto found = raw_.value.find(key);
    // Points into the caller's RawArgs, so nothing is copied until a reader method takes the
    // value.
    return found == raw_.value.end() ? nullptr : &*found;
  }

  // The member when present and not null.
  const json* present(std::string_view key) {
    const json* value = member(key);
    return value && !value->is_null() ? value : nullptr;
  }

  static std::string type_error(const json& found, std::string_view expected) {
    return "invalid type: found " + std::string(found.type_name()) + ", expected " + std::string(expected);
  }

  // Never returns, which is why callers can use the pointer straight after their check. A missing
  // email gives "invalid args `email` for command `NAME`: command NAME missing required key
  // email", with the command's name for NAME.
  [[noreturn]] void fail(std::string_view key, const std::string& reason) {
    throw ArgError{"invalid args `" + std::string(key) + "` for command `" + std::string(command_) +
                   "`: " + reason};
  }

  const RawArgs& raw_;
  std::string_view command_;
};

// The return type picks the variant's side: the struct from fill on success, the string on
// failure. Only ArgError is caught, so other exceptions, such as a failed allocation, reach the
// caller.
template <class Args, class Fill>
Decoded<Args> decode(const RawArgs& raw, Command command, Fill fill) {
  ArgReader reader(raw, command_name(command));
  try {
    return fill(reader);
  } catch (const ArgError& error) {
    return error.reason;
  }
}

}  // namespace

// Reads no key, so it succeeds for every input, a bytes payload included.
Decoded<SavedLoginsArgs> decode_saved_logins(const RawArgs& raw) {
  return decode<SavedLoginsArgs>(raw, Command::saved_logins, [](ArgReader&) { return SavedLoginsArgs{}; });
}

Decoded<SavedLoginReadArgs> decode_saved_login_read(const RawArgs& raw) {
  return decode<SavedLoginReadArgs>(raw, Command::saved_login_read, [](ArgReader& r) {
    return SavedLoginReadArgs{r.required_string("email")};
  });
}

Decoded<SavedLoginWriteArgs> decode_saved_login_write(const RawArgs& raw) {
  return decode<SavedLoginWriteArgs>(raw, Command::saved_login_write, [](ArgReader& r) {
    SavedLoginWriteArgs args;
    args.email = r.required_string("email");
    args.password = r.required_string("password");
    return args;
  });
}

Decoded<SavedLoginRemoveArgs> decode_saved_login_remove(const RawArgs& raw) {
  return decode<SavedLoginRemoveArgs>(raw, Command::saved_login_remove, [](ArgReader& r) {
    return SavedLoginRemoveArgs{r.required_string("email")};
  });
}

Decoded<WhatsappBindArgs> decode_whatsapp_bind(const RawArgs& raw) {
  return decode<WhatsappBindArgs>(raw, Command::whatsapp_bind, [](ArgReader& r) {
    return WhatsappBindArgs{r.required_string("ticket")};
  });
}

Decoded<WhatsappViewArgs> decode_whatsapp_view(const RawArgs& raw) {
  return decode<WhatsappViewArgs>(raw, Command::whatsapp_view, [](ArgReader& r) {
    WhatsappViewArgs args;
    // Read first, so a bad action is reported before any bad geometry. The text itself is not
    // compared with a set of known actions here.
    args.action = r.required_string("action");
    args.x = r.optional_number("x");
    args.y = r.optional_number("y");
    args.width = r.optional_number("width");
    args.height = r.optional_number("height");
    args.covers = r.optional_rectangles("covers");
    args.user_agent = r.optional_string("userAgent");
    return args;
  });
}

Decoded<WhatsappAssistArgs> decode_whatsapp_assist(const RawArgs& raw) {
  return decode<WhatsappAssistArgs>(raw, Command::whatsapp_assist, [](ArgReader& r) {
    WhatsappAssistArgs args;
    args.action = r.required_string("action");
    args.key = r.optional_string("key");
    args.id = r.optional_string("id");
    args.text = r.optional_string("text");
    args.items = r.optional_list("items");
    // Takes JSON of every type, so whoever uses the file value has to check its shape.
    args.file = r.optional_value("file");
    args.observe_audio = r.optional_boolean("observeAudio");
    args.language = r.optional_string("language");
    return args;
  });
}

}  // namespace quorin::commands
