// The whatsapp_assist command: request checks in order, the argument objects handed to the page
// scripts, the no-chat answers, the bounded wait for one result and what is done with it.
#include "whatsapp_browser/whatsapp_assist.hpp"

#include "view_assist_fixture.hpp"

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

// Arguments are written with designated initialisers; the members left out are meant to be empty.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <algorithm>
#include <deque>
#include <future>
#include <stdexcept>
#include <thread>

namespace quorin::whatsapp_browser {
namespace {

using commands::Result;
using commands::WhatsappAssistArgs;
using nlohmann::json;
using namespace assist_messages;
using namespace std::chrono_literals;

// The fake view never runs these scripts, it only looks at their text. The padding around the
// first one matters: the tests search for the bare function expression, which must survive
// whatever trimming the command does.
constexpr const char* assist_script = "\n  (function (request) { return request; })\n";
constexpr const char* status_script = "(function (status) { return status; })";

// Counts pieces, not bytes: a three-byte character repeated 8192 times is 8192 characters but
// 24576 bytes, which is how the tables below tell the two units apart.
std::string repeat(std::string_view piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

WhatsappAssistArgs request(std::string action) { return {.action = std::move(action)}; }

// Meets the file rules of both "attach" and "prepare-voice-note", the latter needing type
// audio/mpeg and a name ending in lower-case .mp3. Cases change one member at a time, so a refusal
// can be pinned on that member.
json valid_file() { return {{"name", "note.mp3"}, {"type", "audio/mpeg"}, {"data", "SUQz"}}; }

// A WhatsApp view that keeps each evaluation's callback for the test to answer late, or never.
class HeldEvaluations final : public testing::FakeWebView {
 public:
  HeldEvaluations() : FakeWebView("quorin-whatsapp-web", testing::whatsapp_page()) {}
  // Does not go through the base class, so scripts() and calls() stay without entries for these
  // evaluations; pending() is the count to check instead.
  void evaluate(std::string, platform::EvaluateCallback done) override {
    std::lock_guard lock(mutex_);
    if (refuse_) throw std::runtime_error("evaluation refused");
    pending_.push_back(std::move(done));
  }
  void refuse() { refuse_ = true; }
  std::size_t pending() {
    std::lock_guard lock(mutex_);
    return pending_.size();
  }
  // Leaves an empty callback in its slot, so later indexes keep their meaning and pending() counts
  // submissions, not open ones. Ignoring the returned callback destroys it uncalled, which some
  // tests do on purpose. An index that was never submitted throws.
  platform::EvaluateCallback take(std::size_t index) {
    std::lock_guard lock(mutex_);
    return std::exchange(pending_.at(index), nullptr);
  }

 private:
  std::mutex mutex_;
  std::deque<platform::EvaluateCallback> pending_;
  bool refuse_ = false;
};

// Sets up the state in which a call succeeds: a lease, a loaded WhatsApp page and an evaluator
// returning `answer`. Each test then spoils one of these. The evaluator and the test body share
// answer, last_script and defined under answer_mutex.
class AssistCommandTest : public testing::PaneCommandTest {
 protected:
  AssistCommandTest() {
    grant_lease();
    // While this flag is false the command answers no-chat without evaluating anything.
    pane->loaded->store(true);
    // A document that keeps the assist function once a call has defined it.
    whatsapp->set_evaluator([this](const std::string& script) -> std::optional<std::string> {
      std::lock_guard lock(answer_mutex);
      last_script = script;
      // Tested first because the defining script contains the name as well; with the order
      // reversed, the definition itself would be answered as undefined.
      if (script.find("Object.defineProperty(window, '" + assist_name + "'") != std::string::npos) defined = true;
      else if (script.find(assist_name) != std::string::npos && !defined) return std::string(assist_undefined);
      return answer;
    });
    install(5s);
  }
  // Tests call this again to change how long the command waits for a result; the next call made
  // through bodies uses the new wait.
  void install(std::chrono::steady_clock::duration wait) {
    install_whatsapp_assist_command(bodies, pane, shell, {assist_script, status_script}, wait);
  }

  // Blocks until the command has answered. Tests that must act while a call is still waiting use
  // start(), which returns a future instead.
  Result call(WhatsappAssistArgs args) { return testing::run_command(runtime, bodies.whatsapp_assist(std::move(args), from_main())); }
  std::future<Result> start(WhatsappAssistArgs args) {
    return testing::start_command(runtime, bodies.whatsapp_assist(std::move(args), from_main()));
  }
  void answer_with(std::optional<std::string> text) {
    std::lock_guard lock(answer_mutex);
    answer = std::move(text);
  }
  // The argument object the status script, or the assist function, was last called with.
  json evaluated_arguments(std::string_view function_expression) {
    // Cuts the JSON argument out of the recorded script text and parses it, so tests compare
    // values and not spelling or member order.
    std::lock_guard lock(answer_mutex);
    if (function_expression == status_script) {
      // The status script is sent in full each time, as JSON.stringify(<script>(<arguments>)).
      // Taking off the prefix and the last two parentheses leaves the arguments.
      const std::string prefix = "JSON.stringify(" + std::string(function_expression) + "(";
      EXPECT_TRUE(last_script.starts_with(prefix)) << last_script;
      EXPECT_TRUE(last_script.ends_with("))")) << last_script;
      return json::parse(last_script.substr(prefix.size(), last_script.size() - prefix.size() - 2));
    }
    // Guards against asking about a script other than the installed one, whose call would have
    // another name.
    EXPECT_EQ(assist_name, assist_function_name(function_expression));
    // An assist call has two shapes: the one that defines the function ends in
    // JSON.stringify(f(<arguments>)); })(), and the one that relies on an earlier definition has
    // window.<name>(<arguments>)) followed by a colon and the undefined answer.
    const bool defining = last_script.find("Object.defineProperty") != std::string::npos;
    const std::string callee = defining ? "JSON.stringify(f(" : "window." + assist_name + "(";
    // Searched from the end, as the call comes last in the script and the same text may occur
    // before it.
    const auto start = last_script.rfind(callee);
    const auto end = defining ? last_script.rfind(")); })()") : last_script.rfind(")) : ");
    EXPECT_TRUE(start != std::string::npos && end != std::string::npos && end > start) << last_script;
    return json::parse(last_script.substr(start + callee.size(), end - start - callee.size()));
  }
  static void expect_failure(const Result& result, std::string_view message) {
    // A fatal assertion in a helper leaves only the helper: the message check is skipped, but the
    // calling test carries on.
    ASSERT_FALSE(result.is_ok()) << result.json_text();
    EXPECT_EQ(result.message(), message);
  }
  static void expect_no_chat(const Result& result) {
    // Having no chat is a successful result with a status, not an error.
    ASSERT_TRUE(result.is_ok()) << result.message();
    EXPECT_EQ(result.value(), json({{"status", "no-chat"}}));
  }

  // Added by a member initialiser, so the view is already in the shell when the constructor body
  // sets its evaluator.
  std::shared_ptr<testing::FakeWebView> whatsapp = shell.add_view("quorin-whatsapp-web", testing::whatsapp_page());
  std::mutex answer_mutex;
  // An empty optional stands for a script that threw or did not give a string.
  std::optional<std::string> answer = R"({"status":"active"})";
  std::string last_script;
  const std::string assist_name = assist_function_name(assist_script);
  // Models whether the current document has the function. Setting it back to false acts like
  // loading a new document.
  bool defined = false;
};

TEST_F(AssistCommandTest, CallerAndLeaseComeBeforeEverythingElse) {
  // The page path may end in a slash. The loop below shows that a deeper path, another page and a
  // different letter case are refused.
  navigate_main(testing::erp_page("/whatsapp/"));
  EXPECT_TRUE(call(request("snapshot")).is_ok());

  for (const char* path : {"/whatsapp/chat", "/orders", "/Whatsapp"}) {
    navigate_main(testing::erp_page(path));
    expect_failure(call(request("snapshot")), no_access);
  }
  navigate_main(testing::erp_page("/whatsapp"));
  // Has the right page address but the wrong label, so the address alone does not give access.
  const auto other = std::make_shared<testing::FakeWebView>("quorin-whatsapp-web", testing::erp_page("/whatsapp"));
  expect_failure(testing::run_command(runtime, bodies.whatsapp_assist(request("snapshot"), {other})), no_access);

  // The end is exclusive: at exactly 60 seconds the lease no longer counts.
  clock->advance(60s);  // the lease's end
  expect_failure(call(request("snapshot")), no_access);
  // Action and language are wrong too, yet the answer is no_access, so the lease is checked before
  // the arguments.
  expect_failure(call({.action = "no-such-action", .language = "EN"}), no_access);
  EXPECT_EQ(whatsapp->scripts().size(), 2u);  // only the first call got through (and defined the function)
}

TEST_F(AssistCommandTest, ActionListIsCheckedBeforeAnyLimit) {
  // A long key shares its message with an unknown action, but the bad language has its own, so
  // this answer shows that the language is looked at later.
  expect_failure(call({.action = "Snapshot", .key = repeat("k", 851), .language = "EN"}), invalid_action);
  // A number in the list would give invalid_items if the items were checked before the action.
  expect_failure(call({.action = "", .items = json::array({1})}), invalid_action);
}

// Calls the check directly, without view, lease or runtime. Most limits come as a pair, the
// largest accepted value and the one just above it.
TEST(AssistArgumentChecks, LimitsAndRulesInOrder) {
  const std::string three_bytes = "\xe4\xbd\xa0";  // one character, three bytes
  // An array of `count` copies of one entry, for the limit of 48.
  auto items = [](std::size_t count, json item = {{"id", "m1"}, {"text", "hi"}}) {
    return json(std::vector<json>(count, item));
  };
  auto item = [](json extra) {
    // update() overwrites members with the same name and adds new ones, so {"id", 1} replaces "m1"
    // while "text" stays valid.
    json base = {{"id", "m1"}, {"text", "hi"}};
    base.update(extra);
    return json::array({base});
  };
  auto file_with = [](json extra) {
    json file = valid_file();
    file.update(extra);
    return file;
  };
  // Limits on key, ids and file type count bytes; those on texts and file names count characters.
  // A key of 849 letters plus one two-byte letter is 850 characters but 851 bytes and is refused,
  // whereas a name of 251 three-byte characters plus ".mp3" is 255 characters in 757 bytes and is
  // accepted.
  const struct {
    const char* what;
    // Where a case breaks two rules, the refusal shows which is checked first: limits, then
    // language, then items. For voice notes the general file rules come before the ones on type,
    // name and id. A file is ignored for actions that do not take one, but items are checked
    // whatever the action.
    WhatsappAssistArgs args;
    // No value means the arguments are accepted.
    std::optional<std::string_view> refusal;
  } cases[] = {
      {"every action", {.action = "voice-attachment-status"}, std::nullopt},
      {"key 850 bytes", {.action = "fill", .key = repeat("k", 850)}, std::nullopt},
      {"key 851 bytes", {.action = "fill", .key = repeat("k", 849) + "\xc3\xa9"}, invalid_action},
      {"id 180 bytes", {.action = "fill", .id = repeat("i", 180)}, std::nullopt},
      {"id 181 bytes", {.action = "fill", .id = repeat("i", 181)}, invalid_action},
      {"text 8192 chars", {.action = "fill", .text = repeat(three_bytes, 8192)}, std::nullopt},
      {"text 8193 chars", {.action = "fill", .text = repeat("t", 8193)}, invalid_action},
      {"limits before language", {.action = "fill", .id = repeat("i", 181), .language = "EN"}, invalid_action},
      {"language zh-Hant", {.action = "fill", .language = "zh-Hant"}, std::nullopt},
      {"language en", {.action = "fill", .language = "en"}, std::nullopt},
      {"language fil", {.action = "fill", .language = "fil"}, std::nullopt},
      {"language EN", {.action = "fill", .language = "EN"}, invalid_language},
      {"language en-US", {.action = "fill", .language = "en-US"}, invalid_language},
      {"language zh-hant", {.action = "fill", .language = "zh-hant"}, invalid_language},
      {"language e", {.action = "fill", .language = "e"}, invalid_language},
      {"language abcd", {.action = "fill", .language = "abcd"}, invalid_language},
      {"language empty", {.action = "fill", .language = ""}, invalid_language},
      {"language before items", {.action = "annotate", .items = items(49), .language = "x"}, invalid_language},
      {"48 items", {.action = "annotate", .items = items(48)}, std::nullopt},
      {"49 items", {.action = "annotate", .items = items(49)}, invalid_items},
      {"items for any action", {.action = "login-status", .items = items(49)}, invalid_items},
      {"item not an object", {.action = "annotate", .items = json::array({"m1"})}, invalid_items},
      {"item without id", {.action = "annotate", .items = json::array({{{"text", "hi"}}})}, invalid_items},
      {"item id a number", {.action = "annotate", .items = item({{"id", 1}})}, invalid_items},
      {"item id 180 bytes", {.action = "annotate", .items = item({{"id", repeat("i", 180)}})}, std::nullopt},
      {"item id 181 bytes", {.action = "annotate", .items = item({{"id", repeat("i", 181)}})}, invalid_items},
      {"item without text", {.action = "annotate", .items = json::array({{{"id", "m1"}}})}, invalid_items},
      {"item text 100000 chars", {.action = "annotate", .items = item({{"text", repeat(three_bytes, 100000)}})}, std::nullopt},
      {"item text 100001 chars", {.action = "annotate", .items = item({{"text", repeat("t", 100001)}})}, invalid_items},
      {"item original null", {.action = "annotate", .items = item({{"original", nullptr}})}, std::nullopt},
      {"item original 100001", {.action = "annotate", .items = item({{"original", repeat("o", 100001)}})}, invalid_items},
      {"item original a number", {.action = "annotate", .items = item({{"original", 5}})}, invalid_items},
      {"part body", {.action = "annotate", .items = item({{"part", "body"}})}, std::nullopt},
      {"part quote", {.action = "annotate", .items = item({{"part", "quote"}})}, std::nullopt},
      {"part a number", {.action = "annotate", .items = item({{"part", 2}})}, std::nullopt},
      {"part Body", {.action = "annotate", .items = item({{"part", "Body"}})}, invalid_items},
      {"part empty", {.action = "annotate", .items = item({{"part", ""}})}, invalid_items},
      {"attach", {.action = "attach", .file = file_with({{"type", "image/png"}, {"name", "a.png"}})}, std::nullopt},
      {"attach without file", {.action = "attach"}, invalid_file},
      {"attach null file", {.action = "attach", .file = json(nullptr)}, invalid_file},
      {"attach file a string", {.action = "attach", .file = json("a.png")}, invalid_file},
      {"name with slash", {.action = "attach", .file = file_with({{"name", "a/b.png"}})}, invalid_file},
      {"name with backslash", {.action = "attach", .file = file_with({{"name", "a\\b.png"}})}, invalid_file},
      {"name with tab", {.action = "attach", .file = file_with({{"name", "a\tb.png"}})}, invalid_file},
      {"name with U+001F", {.action = "attach", .file = file_with({{"name", "a\x1f.png"}})}, invalid_file},
      {"name with space", {.action = "attach", .file = file_with({{"name", "a b.png"}})}, std::nullopt},
      {"name with DEL", {.action = "attach", .file = file_with({{"name", "a\x7f.png"}})}, invalid_file},
      {"name with U+0080", {.action = "attach", .file = file_with({{"name", "a\xc2\x80.png"}})}, invalid_file},
      {"name with U+0085", {.action = "attach", .file = file_with({{"name", "a\xc2\x85.png"}})}, invalid_file},
      {"name with U+009F", {.action = "attach", .file = file_with({{"name", "a\xc2\x9f.png"}})}, invalid_file},
      {"name with U+00A0", {.action = "attach", .file = file_with({{"name", "a\xc2\xa0.png"}})}, std::nullopt},
      {"name empty", {.action = "attach", .file = file_with({{"name", ""}})}, invalid_file},
      {"name 255 chars", {.action = "attach", .file = file_with({{"name", repeat(three_bytes, 251) + ".mp3"}})}, std::nullopt},
      {"name 256 chars", {.action = "attach", .file = file_with({{"name", repeat("n", 252) + ".mp3"}})}, invalid_file},
      {"type empty", {.action = "attach", .file = file_with({{"type", ""}})}, std::nullopt},
      {"type 121 bytes", {.action = "attach", .file = file_with({{"type", repeat("t", 121)}})}, invalid_file},
      {"type missing", {.action = "attach", .file = json({{"name", "a"}, {"data", "QQ=="}})}, invalid_file},
      {"data empty", {.action = "attach", .file = file_with({{"data", ""}})}, invalid_file},
      {"data 11184812 bytes", {.action = "attach", .file = file_with({{"data", std::string(11184812, 'A')}})}, std::nullopt},
      {"data 11184813 bytes", {.action = "attach", .file = file_with({{"data", std::string(11184813, 'A')}})}, invalid_file},
      {"file ignored elsewhere", {.action = "fill", .file = json("anything")}, std::nullopt},
      {"voice note", {.action = "prepare-voice-note", .id = "v1", .file = valid_file()}, std::nullopt},
      {"voice note file rules first", {.action = "prepare-voice-note", .file = file_with({{"data", ""}})}, invalid_file},
      {"voice note type audio/mp3", {.action = "prepare-voice-note", .id = "v1", .file = file_with({{"type", "audio/mp3"}})}, invalid_voice_note},
      {"voice note type Audio/mpeg", {.action = "prepare-voice-note", .id = "v1", .file = file_with({{"type", "Audio/mpeg"}})}, invalid_voice_note},
      {"voice note name .MP3", {.action = "prepare-voice-note", .id = "v1", .file = file_with({{"name", "note.MP3"}})}, invalid_voice_note},
      {"voice note name .mp3.wav", {.action = "prepare-voice-note", .id = "v1", .file = file_with({{"name", "a.mp3.wav"}})}, invalid_voice_note},
      {"voice note without id", {.action = "prepare-voice-note", .file = valid_file()}, invalid_voice_note},
  };
  // Not fatal, so one run reports every wrong row, each by its label.
  for (const auto& c : cases) EXPECT_EQ(check_assist_arguments(c.args), c.refusal) << c.what;
}

TEST_F(AssistCommandTest, AssistScriptGetsTheNineMemberObject) {
  auto args = request("snapshot");
  args.observe_audio = true;
  const auto result = call(args);
  ASSERT_TRUE(result.is_ok()) << result.message();
  // Compares the whole object, so a missing or an additional member fails as well. This first call
  // is the one that defines the function; the second call below uses it by name, so both script
  // shapes are parsed in this test.
  EXPECT_EQ(evaluated_arguments("(function (request) { return request; })"),
            json({{"action", "snapshot"}, {"key", ""}, {"id", ""}, {"text", ""}, {"items", json::array()},
                  {"file", nullptr}, {"observeAudio", true}, {"resolveContactNumber", true}, {"language", "zh"}}));

  // Members the check does not know, such as "extra", and a numeric "part" must reach the script
  // untouched, as must "size" in the file.
  const json items = {{{"id", "m1"}, {"text", "你好"}, {"part", 3}, {"extra", {1.5, "x"}}}};
  const json file = {{"name", "a.png"}, {"type", "image/png"}, {"data", "iVBO"}, {"size", 3}};
  // The result is not looked at; only the arguments that reached the page matter here.
  call({.action = "attach", .key = "123@c.us|Ann", .id = "m1", .text = "t", .items = items, .file = file,
        .observe_audio = false, .language = "zh-Hant"});
  EXPECT_EQ(evaluated_arguments("(function (request) { return request; })"),
            json({{"action", "attach"}, {"key", "123@c.us|Ann"}, {"id", "m1"}, {"text", "t"}, {"items", items},
                  {"file", file}, {"observeAudio", false}, {"resolveContactNumber", true}, {"language", "zh-Hant"}}));
}

TEST_F(AssistCommandTest, AssistFunctionIsDefinedOncePerDocumentAndThenCalledByName) {
  const auto carries_script = [](const std::string& script) {
    return script.find("(function (request) { return request; })") != std::string::npos;
  };
  ASSERT_TRUE(call(request("snapshot")).is_ok());
  ASSERT_TRUE(call(request("login-status")).is_ok());
  auto scripts = whatsapp->scripts();
  // Two evaluations for the first call, by name and then with the definition, and one for the
  // second call.
  ASSERT_EQ(scripts.size(), 3u);
  EXPECT_FALSE(carries_script(scripts[0]));  // answered "undefined" in a fresh document
  EXPECT_TRUE(carries_script(scripts[1]));
  EXPECT_FALSE(carries_script(scripts[2]));
  EXPECT_EQ(evaluated_arguments(assist_script)["action"], "login-status");

  {
    // The evaluator reads this flag under the same lock.
    std::lock_guard lock(answer_mutex);
    defined = false;  // a new document
  }
  ASSERT_TRUE(call(request("snapshot")).is_ok());
  scripts = whatsapp->scripts();
  // Three from before plus two more, because the new document has to be given the function again.
  // Index 4 is the defining script.
  ASSERT_EQ(scripts.size(), 5u);
  EXPECT_TRUE(carries_script(scripts[4]));

  // Texts of other scripts never carry the name; a different script gets a different one.
  EXPECT_NE(assist_function_name("(function (other) { return other; })"), assist_name);
  // Whitespace around the script does not affect the name, so the padded assist_script and its
  // bare expression share one.
  EXPECT_EQ(assist_function_name("  (function (request) { return request; })\n"), assist_name);
}

TEST_F(AssistCommandTest, MembersThePageLeftOutGetTheirDefaults) {
  ASSERT_TRUE(call(request("snapshot")).is_ok());
  // Differs from the object with observe_audio set in just that member, which falls back to false.
  EXPECT_EQ(evaluated_arguments("(function (request) { return request; })"),
            json({{"action", "snapshot"}, {"key", ""}, {"id", ""}, {"text", ""}, {"items", json::array()},
                  {"file", nullptr}, {"observeAudio", false}, {"resolveContactNumber", true}, {"language", "zh"}}));
}

TEST_F(AssistCommandTest, StatusScriptGetsKeyIdAndText) {
  // Action, language and observe_audio are set but must not show up: this script gets three
  // members and no more.
  call({.action = "voice-attachment-status", .key = "k", .observe_audio = true, .language = "en"});
  EXPECT_EQ(evaluated_arguments(status_script), json({{"key", "k"}, {"id", ""}, {"text", ""}}));
}

TEST_F(AssistCommandTest, NoChatWhenThePageCannotBeReached) {
  // The address is still right here, so the loaded flag alone decides.
  pane->loaded->store(false);
  expect_no_chat(call(request("login-status")));
  pane->loaded->store(true);

  for (const std::optional<std::string>& url :
       {std::optional<std::string>("https://example.com/"), std::optional<std::string>(),
        std::optional<std::string>("http://" + testing::whatsapp_page().substr(8))}) {
    whatsapp->set_url(url);
    expect_no_chat(call(request("login-status")));
  }
  // The shell no longer knows the label, but the test still holds the view and can read its
  // scripts afterwards.
  shell.forget("quorin-whatsapp-web");
  expect_no_chat(call(request("snapshot")));
  // None of the calls above may have touched the page.
  EXPECT_TRUE(whatsapp->scripts().empty());
  // Request checks still come first.
  expect_failure(call({.action = "fill", .language = "EN"}), invalid_language);
}

TEST_F(AssistCommandTest, ResultTextPassesThroughUnchanged) {
  // No refusal means the text must come back byte for byte.
  const struct {
    std::optional<std::string> text;
    std::optional<std::string_view> refusal;
  } cases[] = {
      {"null", std::nullopt},
      {R"( {"status" : "active",  "n": 1.50e1 } )", std::nullopt},
      {R"("text")", std::nullopt},
      {"[]", std::nullopt},
      {"", unreadable},
      {"{", unreadable},
      {"1 2", unreadable},
      {"{\"a\":\"\xff\"}", unreadable},
      // Lone surrogates as JSON.stringify escapes them (a label cut inside an emoji): valid JSON.
      {R"({"label":"Alice \ud83d","x":"\udc4b!","pair":"\ud83d\udc4b"})", std::nullopt},
      {R"(["\ud83d\ud83d", "\uDBFF"])", std::nullopt},
      // Only inside strings, after a real escape; a broken one stays refused.
      {R"(["\\ud83d\ud83d"])", std::nullopt},
      {R"(["\ud800", "\udc00", "\udfff", "\\ud83d\udc4b"])", std::nullopt},
      {R"(["\ud83"])", unreadable},
      {R"({"a": \ud83d})", unreadable},
      {std::nullopt, timed_out},  // the script threw or gave no string
  };
  // The evaluator stays the same throughout, so the function is defined during the first row and
  // called by name after that.
  for (const auto& c : cases) {
    answer_with(c.text);
    const auto result = call(request("snapshot"));
    if (c.refusal) {
      expect_failure(result, *c.refusal);
    } else {
      ASSERT_TRUE(result.is_ok()) << *c.text;
      // Compared as text, because parsing and writing it out again would lose the spacing and the
      // spelling 1.50e1.
      EXPECT_EQ(result.json_text(), *c.text);
    }
  }
}

TEST_F(AssistCommandTest, ResultSizeBound) {
  // A JSON string of exactly the bound, then one byte more.
  std::string text = "\"" + std::string(max_assist_result_bytes - 2, 'a') + "\"";
  // Pins the bound to a number, so changing the constant makes this test fail. The two bytes taken
  // off above are the quotes.
  ASSERT_EQ(text.size(), 12582912u);
  answer_with(text);
  const auto result = call(request("audio"));
  ASSERT_TRUE(result.is_ok()) << result.message();
  EXPECT_EQ(result.json_text().size(), text.size());

  // Inserted behind the opening quote, so the text remains valid JSON and its size is the only
  // ground for refusal.
  text.insert(1, "a");
  answer_with(text);
  expect_failure(call(request("audio")), too_large);
}

TEST_F(AssistCommandTest, FocusReturnsOnlyAfterLiveDraftTranslationWhileFocused) {
  // Focus goes back to the main view only if the action is translate-draft, the id begins with
  // "typing-", the result is an object whose restoreFocus is the boolean true, and the window is
  // active. Each row after the first breaks one of these: "xtyping-1" contains the prefix but does
  // not begin with it, and "true" in quotes is a string.
  const struct {
    const char* action;
    const char* id;
    const char* result;
    bool window_active;
    bool focused;
  } cases[] = {
      {"translate-draft", "typing-1", R"({"status":"translated","restoreFocus":true})", true, true},
      {"translate-draft", "typing-1", R"({"status":"translated","restoreFocus":true})", false, false},
      {"translate-draft", "draft-1", R"({"restoreFocus":true})", true, false},
      {"translate-draft", "xtyping-1", R"({"restoreFocus":true})", true, false},
      {"translate-draft", "typing-1", R"({"restoreFocus":"true"})", true, false},
      {"translate-draft", "typing-1", R"({"restoreFocus":false})", true, false},
      {"translate-draft", "typing-1", R"([{"restoreFocus":true}])", true, false},
      {"fill", "typing-1", R"({"restoreFocus":true})", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.action << " " << c.id << " " << c.result << " " << c.window_active);
    shell.set_window_active(c.window_active);
    // The main view's call list grows across rows, so only calls made after this point are
    // counted.
    const auto before = main->calls().size();
    answer_with(c.result);
    const auto result = call({.action = c.action, .id = c.id});
    ASSERT_TRUE(result.is_ok()) << result.message();
    // The result reaches the caller unchanged whether or not focus moves.
    EXPECT_EQ(result.json_text(), c.result);
    const auto calls = main->calls();
    EXPECT_EQ(std::count(calls.begin() + static_cast<std::ptrdiff_t>(before), calls.end(), "focus"), c.focused ? 1 : 0);
  }
}

TEST_F(AssistCommandTest, FocusStaysInTheWhatsappViewTheUserClickedIntoDuringTheCall) {
  shell.set_window_active(true);
  answer_with(R"({"status":"filled","restoreFocus":true})");
  // Replaces the fixture's evaluator and never reports the function as undefined, so each command
  // call takes a single evaluation.
  whatsapp->set_evaluator([this](const std::string&) {
    // Raises the view's press count between the start of the call and its result. That is
    // permitted here, although the view's lock is held, because the count is atomic.
    whatsapp->press();  // the user clicks into the composer while the script runs
    std::lock_guard lock(answer_mutex);
    return answer;
  });
  const auto before = main->calls().size();
  ASSERT_TRUE(call({.action = "translate-draft", .id = "typing-1"}).is_ok());
  const auto calls = main->calls();
  EXPECT_EQ(std::count(calls.begin() + static_cast<std::ptrdiff_t>(before), calls.end(), "focus"), 0);

  // Presses before the call do not count against it.
  whatsapp->set_evaluator([this](const std::string&) {
    std::lock_guard lock(answer_mutex);
    return answer;
  });
  ASSERT_TRUE(call({.action = "translate-draft", .id = "typing-2"}).is_ok());
  const auto after = main->calls();
  EXPECT_EQ(std::count(after.begin() + static_cast<std::ptrdiff_t>(calls.size()), after.end(), "focus"), 1);
}

// Puts a view that answers only on request under the WhatsApp label. The evaluator set on
// `whatsapp` then plays no part, and a call stays open until the test takes its callback or the
// wait runs out.
class HeldAssistTest : public AssistCommandTest {
 protected:
  HeldAssistTest() { shell.put_view("quorin-whatsapp-web", held); }
  void wait_for_pending(std::size_t count) {
    // Polls because the command may reach the view on another thread. It gives up after 5000
    // rounds of at least a millisecond; the exact count then also catches a submission too many.
    for (int i = 0; i < 5000 && held->pending() < count; ++i) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(held->pending(), count);
  }
  static Result settle(std::future<Result>& future) {
    // Generous: only a hang fails this.
    EXPECT_EQ(future.wait_for(30s), std::future_status::ready);
    return future.get();
  }
  std::shared_ptr<HeldEvaluations> held = std::make_shared<HeldEvaluations>();
};

TEST_F(HeldAssistTest, NoResultInTimeThenLateResultIsDropped) {
  // Nobody answers this call, so the short wait has to end it. Its callback stays in slot 0.
  install(50ms);
  auto first = start(request("snapshot"));
  expect_failure(settle(first), timed_out);

  // So long that running out of time cannot be what ends the second call.
  install(1h);
  auto second = start(request("snapshot"));
  // The abandoned callback still counts, so the second call is number two, at index 1.
  wait_for_pending(2);
  // Must neither fail nor settle the second call, whose result has to be the one numbered 2.
  held->take(0)(std::optional<std::string>(R"({"call":1})"));  // late: nobody listens any more
  held->take(1)(std::optional<std::string>(R"({"call":2})"));
  const auto result = settle(second);
  ASSERT_TRUE(result.is_ok()) << result.message();
  EXPECT_EQ(result.json_text(), R"({"call":2})");
}

TEST_F(HeldAssistTest, CallbackDroppedUncalledEndsTheWaitAtOnce) {
  install(1h);
  auto pending = start(request("snapshot"));
  wait_for_pending(1);
  // The callback is a temporary here and is destroyed at the end of this statement.
  held->take(0);  // the shell lets go of the callback without calling it
  // The same message as a wait that ran out, but it arrives within settle()'s 30 seconds although
  // the wait is an hour.
  expect_failure(settle(pending), timed_out);
}

TEST_F(HeldAssistTest, EvaluationLostWithACrashedPageAnswersNoChat) {
  install(1h);
  auto dropped = start(request("snapshot"));
  auto unanswered = start(request("login-status"));
  // The two calls may arrive in either order, which is harmless because both must end with the
  // same answer.
  wait_for_pending(2);
  // Has to come after the calls have started and before their callbacks go: without a crash
  // recorded in between, a lost evaluation is reported as timed_out.
  pane->crashes->record(clock->now());  // the view's web process died meanwhile
  // The two ways an evaluation can be lost: its callback dropped here, and called without a value
  // on the next line.
  held->take(0);
  held->take(1)(std::nullopt);
  expect_no_chat(settle(dropped));
  expect_no_chat(settle(unanswered));
  // And while the page is away, calls answer at once without evaluating anything.
  pane->loaded->store(false);
  expect_no_chat(call(request("login-status")));
  // Taking a callback keeps its slot, so a count that is still 2 means the last call evaluated
  // nothing.
  EXPECT_EQ(held->pending(), 2u);
}

// The engine may report the failed evaluation before the termination handler has run; the
// answer waits for the UI work queued by then.
TEST_F(HeldAssistTest, EvaluationFailingJustBeforeTheCrashHandlerAnswersNoChat) {
  install(1h);
  auto pending = start(request("snapshot"));
  wait_for_pending(1);
  // From here on UI work stays in the queue, which lets the test place the crash between the
  // failed evaluation and the work queued because of it.
  shell.set_run_inline(false);
  held->take(0)(std::nullopt);
  // Ends the polling early if the command answers without queuing anything; the final expectation
  // then judges that answer.
  const auto answered = [&] { return pending.wait_for(0s) == std::future_status::ready; };
  for (int i = 0; i < 5000 && shell.queued_ui_tasks() == 0 && !answered(); ++i)
    std::this_thread::sleep_for(1ms);
  // Recorded before the queue runs, so the command finds the crash when its queued work lets it
  // continue. In the other order it could decide without it.
  pane->crashes->record(clock->now());
  shell.run_ui_tasks();
  expect_no_chat(settle(pending));
}

TEST_F(HeldAssistTest, RefusedSubmission) {
  // Makes evaluate() throw, so no callback is ever stored. The command must turn the exception
  // into a failed result instead of waiting for an answer that cannot come.
  held->refuse();
  expect_failure(call(request("snapshot")), unreadable);
}

}  // namespace
}  // namespace quorin::whatsapp_browser
