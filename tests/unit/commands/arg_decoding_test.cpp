/*
 * Checks how JSON arguments from the page become typed command arguments, and the exact error text
 * when they don't. Decoders return either the argument struct or a string, and error_of folds both
 * into one string so that tables of inputs can be compared directly. The tests go from type errors
 * key by key, through values that must arrive unchanged, to required keys and calls that carry
 * bytes instead of JSON.
 */
#include "commands/arg_decoding.hpp"

#include <gtest/gtest.h>

namespace quorin::commands {
namespace {

using nlohmann::json;

// The second member marks a bytes payload, so calls built here are always JSON ones. Malformed
// text makes json::parse throw, which fails the test.
RawArgs args(const char* text) { return RawArgs{json::parse(text), false}; }

// Gives the error text, or the marker "<decoded>" on success, so an unexpected success shows up as
// a readable mismatch.
template <class T>
std::string error_of(const Decoded<T>& decoded) {
  return std::holds_alternative<std::string>(decoded) ? std::get<std::string>(decoded) : "<decoded>";
}

// For optional keys null counts as absent, while the required `action` tells the two apart: absent
// is a missing key, null is a wrong type.
TEST(ArgDecoding, EachKindAcceptedAbsentNullAndWrongType) {
  const std::string view = "invalid args `%k` for command `whatsapp_view`: ";
  const std::string assist = "invalid args `%k` for command `whatsapp_assist`: ";
  // Takes the prefix by value because replace edits it in place. With key "x" the view prefix
  // becomes "invalid args `x` for command `whatsapp_view`: ", followed by the reason.
  auto msg = [](std::string prefix, const std::string& key, const std::string& reason) {
    prefix.replace(prefix.find("%k"), 2, key);
    return prefix + reason;
  };
  const struct {
    const char* input;
    std::string expected;  // "" when decoding succeeds
  } view_cases[] = {
      {R"({"action":"show"})", ""},
      {R"({"action":"show","x":10,"y":1.5,"width":null,"covers":null,"userAgent":null})", ""},
      {R"({})", msg(view, "action", "command whatsapp_view missing required key action")},
      {R"({"action":null})", msg(view, "action", "invalid type: found null, expected string")},
      {R"({"action":7})", msg(view, "action", "invalid type: found number, expected string")},
      {R"({"action":"show","x":"10"})", msg(view, "x", "invalid type: found string, expected number")},
      {R"({"action":"show","height":true})", msg(view, "height", "invalid type: found boolean, expected number")},
      {R"({"action":"show","covers":{}})", msg(view, "covers", "invalid type: found object, expected array")},
      {R"({"action":"show","covers":[[1,2,3]]})", msg(view, "covers", "invalid length: found 3, expected 4")},
      {R"({"action":"show","covers":[[1,2,3,4],[1,2,3,4,5]]})", msg(view, "covers", "invalid length: found 5, expected 4")},
      {R"({"action":"show","covers":[[1,2,"3",4]]})", msg(view, "covers", "invalid type: found string, expected number")},
      {R"({"action":"show","covers":[5]})", msg(view, "covers", "invalid type: found number, expected array")},
      {R"({"action":"show","userAgent":1})", msg(view, "userAgent", "invalid type: found number, expected string")},
      // The first failing key in table order decides, whatever order the page wrote them in.
      {R"({"userAgent":1,"x":"a","action":"show"})", msg(view, "x", "invalid type: found string, expected number")},
      {R"({"y":"a","x":"b"})", msg(view, "action", "command whatsapp_view missing required key action")},
  };
  // An empty expectation stands for success and is turned into the marker that error_of returns.
  // The row with both userAgent and x wrong expects x, though the JSON library, which sorts keys,
  // would list userAgent first.
  for (const auto& c : view_cases) EXPECT_EQ(error_of(decode_whatsapp_view(args(c.input))), c.expected.empty() ? "<decoded>" : c.expected) << c.input;

  // Array elements of `items` and the whole of `file` are free-form: mixed types decode without
  // error. In the last row `language` and `key` are both wrong and `key` is the one reported.
  const struct {
    const char* input;
    std::string expected;
  } assist_cases[] = {
      {R"({"action":"snapshot","observeAudio":false,"items":[1,"a",null],"file":{"x":[1]}})", ""},
      {R"({"key":"k","id":"i","text":"t","items":[],"file":1,"observeAudio":true,"language":"en"})",
       msg(assist, "action", "command whatsapp_assist missing required key action")},
      {R"({"action":"a","observeAudio":"yes"})", msg(assist, "observeAudio", "invalid type: found string, expected boolean")},
      {R"({"action":"a","observeAudio":0})", msg(assist, "observeAudio", "invalid type: found number, expected boolean")},
      {R"({"action":"a","items":{"0":1}})", msg(assist, "items", "invalid type: found object, expected array")},
      {R"({"action":"a","key":[]})", msg(assist, "key", "invalid type: found array, expected string")},
      {R"({"action":"a","language":false,"key":3})", msg(assist, "key", "invalid type: found number, expected string")},
  };
  for (const auto& c : assist_cases) EXPECT_EQ(error_of(decode_whatsapp_assist(args(c.input))), c.expected.empty() ? "<decoded>" : c.expected) << c.input;
}

// std::get throws if decoding gave an error string, so a failed decode ends the test here rather
// than comparing empty values.
TEST(ArgDecoding, ValuesArriveAsSent) {
  const auto view = std::get<WhatsappViewArgs>(decode_whatsapp_view(
      args(R"({"action":"show","x":10,"y":-0.0,"width":48.5,"covers":[[0,0,1,2.5]],"userAgent":"UA","extra":1})")));
  EXPECT_EQ(view.action, "show");
  EXPECT_EQ(view.x, 10.0);
  // -0.0 == 0.0 holds, so an equality check would miss a lost sign; signbit sees it.
  EXPECT_TRUE(std::signbit(*view.y));
  EXPECT_EQ(view.width, 48.5);
  EXPECT_EQ(view.height, std::nullopt);
  // ASSERT rather than EXPECT: the next line reads through the optional and must not run when it
  // is empty.
  ASSERT_TRUE(view.covers);
  EXPECT_EQ(view.covers->at(0), (CoverRect{0, 0, 1, 2.5}));
  EXPECT_EQ(view.user_agent, "UA");

  const auto assist = std::get<WhatsappAssistArgs>(
      decode_whatsapp_assist(args(R"({"action":"x","file":{"name":"a.mp3","data":[1,2]},"items":null})")));
  // The nested object is kept as JSON, not converted to a type of its own.
  EXPECT_EQ(assist.file, json::parse(R"({"name":"a.mp3","data":[1,2]})"));
  // `items` was sent as null and observeAudio left out; both end up as nullopt.
  EXPECT_EQ(assist.items, std::nullopt);
  EXPECT_EQ(assist.observe_audio, std::nullopt);

  const auto write = std::get<SavedLoginWriteArgs>(
      decode_saved_login_write(args(R"({"email":" A@b.c ","password":"p w\u0000"})")));
  // Neither trimmed nor lower-cased by the decoder.
  EXPECT_EQ(write.email, " A@b.c ");
  EXPECT_EQ(write.password, std::string("p w\0", 4));
}

TEST(ArgDecoding, RequiredStringsOfEveryCommand) {
  EXPECT_EQ(error_of(decode_saved_login_read(args("{}"))),
            "invalid args `email` for command `saved_login_read`: command saved_login_read missing required key email");
  // `email` is present and valid, so the error moves on to the next required key.
  EXPECT_EQ(error_of(decode_saved_login_write(args(R"({"email":"a@b.c"})"))),
            "invalid args `password` for command `saved_login_write`: command saved_login_write missing required key password");
  EXPECT_EQ(error_of(decode_saved_login_remove(args(R"({"email":1})"))),
            "invalid args `email` for command `saved_login_remove`: invalid type: found number, expected string");
  EXPECT_EQ(error_of(decode_whatsapp_bind(args(R"({"ticket":null})"))),
            "invalid args `ticket` for command `whatsapp_bind`: invalid type: found null, expected string");
  // Extra members are ignored; a call with no argument object at all behaves like {}.
  EXPECT_TRUE(std::holds_alternative<SavedLoginsArgs>(decode_saved_logins(args(R"({"email":5})"))));
  // Here the arguments as a whole are JSON null, unlike the case above where only the value of
  // `ticket` is.
  EXPECT_EQ(error_of(decode_whatsapp_bind(args("null"))),
            "invalid args `ticket` for command `whatsapp_bind`: command whatsapp_bind missing required key ticket");
}

TEST(ArgDecoding, BytesPayload) {
  // The JSON part is an empty object, as in a call with {}, so only the flag can cause the
  // different message.
  const RawArgs bytes{json::object(), true};
  EXPECT_EQ(error_of(decode_saved_login_read(bytes)),
            "invalid args `email` for command `saved_login_read`: command saved_login_read expected a value for key "
            "email but the IPC call used a bytes payload");
  EXPECT_EQ(error_of(decode_whatsapp_view(bytes)),
            "invalid args `action` for command `whatsapp_view`: command whatsapp_view expected a value for key "
            "action but the IPC call used a bytes payload");
  // saved_logins reads no keys, so a bytes payload gives it nothing to fail on.
  EXPECT_TRUE(std::holds_alternative<SavedLoginsArgs>(decode_saved_logins(bytes)));
}

}  // namespace
}  // namespace quorin::commands
