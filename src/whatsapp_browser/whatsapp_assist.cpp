#include "whatsapp_browser/whatsapp_assist.hpp"

#include "whatsapp_browser/one_slot.hpp"
#include "whatsapp_browser/page_guard.hpp"
#include "whatsapp_browser/whatsapp_web_url.hpp"

#include <asio/experimental/as_tuple.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <simdjson.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <utility>

namespace quorin::whatsapp_browser {
namespace {

using commands::Result;
using nlohmann::json;

constexpr std::array<std::string_view, 12> assist_actions = {
    "fill",     "audio",       "attach",       "logout",        "snapshot",        "annotate",
    "video-chunk", "login-status", "logout-status", "translate-draft", "prepare-voice-note",
    "voice-attachment-status"};

constexpr std::size_t max_key_bytes = 850;
constexpr std::size_t max_id_bytes = 180;
constexpr std::size_t max_text_chars = 8192;
constexpr std::size_t max_items = 48;
constexpr std::size_t max_item_id_bytes = 180;
constexpr std::size_t max_item_text_chars = 100000;
constexpr std::size_t max_file_name_chars = 255;
constexpr std::size_t max_file_type_bytes = 120;
constexpr std::size_t max_file_data_bytes = 11184812;  // Base64 of 8 MiB

// Unicode scalar values in valid UTF-8 (the decoder only hands over valid text).
std::size_t char_count(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(
      text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool is_lower_ascii_letters(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

bool valid_language(std::string_view language) {
  return language == "zh-Hant" || ((language.size() == 2 || language.size() == 3) && is_lower_ascii_letters(language));
}

const std::string* string_member(const json& object, const char* name) {
  const auto found = object.find(name);
  return found != object.end() && found->is_string() ? found->get_ptr<const std::string*>() : nullptr;
}

bool valid_item(const json& item) {
  if (!item.is_object()) return false;
  const auto* id = string_member(item, "id");
  if (!id || id->size() > max_item_id_bytes) return false;
  const auto* text = string_member(item, "text");
  if (!text || char_count(*text) > max_item_text_chars) return false;
  if (const auto original = item.find("original"); original != item.end() && !original->is_null()) {
    if (!original->is_string() || char_count(original->get_ref<const std::string&>()) > max_item_text_chars)
      return false;
  }
  // Only a string `part` is constrained; the page script ignores other kinds.
  if (const auto part = item.find("part"); part != item.end() && part->is_string()) {
    const auto& value = part->get_ref<const std::string&>();
    if (value != "body" && value != "quote") return false;
  }
  return true;
}

// C0 controls, DEL and C1 controls (U+0080–U+009F, encoded as C2 80–C2 9F), and path separators.
bool valid_file_name(std::string_view name) {
  const auto chars = char_count(name);
  if (chars < 1 || chars > max_file_name_chars) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte < 0x20 || byte == 0x7F || byte == '/' || byte == '\\') return false;
    if (byte == 0xC2 && i + 1 < name.size()) {
      const auto next = static_cast<unsigned char>(name[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return false;
    }
  }
  return true;
}

bool valid_file(const std::optional<json>& file) {
  if (!file || !file->is_object()) return false;
  const auto* name = string_member(*file, "name");
  const auto* type = string_member(*file, "type");
  const auto* data = string_member(*file, "data");
  return name && valid_file_name(*name) && type && type->size() <= max_file_type_bytes && data &&
         !data->empty() && data->size() <= max_file_data_bytes;
}

bool valid_voice_note(const commands::WhatsappAssistArgs& args) {
  const auto& file = *args.file;  // checked by valid_file
  const auto& name = file["name"].get_ref<const std::string&>();
  return file["type"] == "audio/mpeg" && name.ends_with(".mp3") && !args.id.value_or("").empty();
}

std::string_view trim(std::string_view text) {
  constexpr std::string_view space = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

json assist_arguments(commands::WhatsappAssistArgs& args) {
  json object = json::object();
  object["action"] = args.action;
  object["key"] = args.key.value_or("");
  object["id"] = args.id.value_or("");
  object["text"] = args.text.value_or("");
  object["items"] = args.items ? std::move(*args.items) : json::array();
  object["file"] = args.file ? std::move(*args.file) : json(nullptr);
  object["observeAudio"] = args.observe_audio.value_or(false);
  // Always on, whatever the page sent.
  object["resolveContactNumber"] = true;
  object["language"] = args.language.value_or("zh");
  return object;
}

json status_arguments(const commands::WhatsappAssistArgs& args) {
  return {{"key", args.key.value_or("")}, {"id", args.id.value_or("")}, {"text", args.text.value_or("")}};
}

using ResultChannel = OneSlotChannel<std::string>;

// Completes once the UI thread has run everything queued before: an evaluation the engine failed
// because its page died is failed just before the view hears of the death, in the same dispatch.
asio::awaitable<void> ui_round_trip(platform::Shell& shell) {
  auto channel = std::make_shared<OneSlotChannel<bool>>(co_await asio::this_coro::executor, 1);
  try {
    auto sender = std::make_shared<OneSlotSender<bool>>(channel);
    shell.run_on_ui([sender] { sender->offer(true); });
  } catch (const std::exception&) {
    co_return;
  }
  co_await channel->async_receive(asio::experimental::as_tuple(asio::use_awaitable));
}

// UI thread only: the WhatsApp view's press count when the call was submitted.
using PressCount = std::shared_ptr<std::uint64_t>;

PressCount count_presses_from_now(platform::Shell& shell, std::shared_ptr<platform::WebView> view) {
  auto count = std::make_shared<std::uint64_t>(0);
  // Queued ahead of the evaluation, so it is read before the script runs.
  shell.run_on_ui([count, view = std::move(view)] { *count = view->user_presses(); });
  return count;
}

struct Evaluation {
  enum Outcome { answered, refused, failed, expired } outcome;
  std::string text;
};

// Evaluates `script` in `view` and waits for its text until `deadline`. `failed`: the script threw
// or yielded no string, or its page went away; `refused`: the view would not take it.
asio::awaitable<Evaluation> evaluate_until(platform::WebView& view, const std::string& script,
                                           std::chrono::steady_clock::time_point deadline) {
  const auto executor = co_await asio::this_coro::executor;
  auto channel = std::make_shared<ResultChannel>(executor, 1);
  try {
    auto sender = std::make_shared<OneSlotSender<std::string>>(channel);
    // Results run to 12 MiB (media in Base64): the shell may bring a long one back as bytes.
    view.evaluate_text(script, [sender](std::optional<std::string> text) { sender->offer(std::move(text)); });
  } catch (const std::exception&) {
    channel->close();
    co_return Evaluation{Evaluation::refused, {}};
  }
  // The timer ends the wait by closing the channel. One receive is the only thing awaited: racing
  // two awaitables would start each as a task of its own and pass the result through the pool's
  // queue several times.
  asio::steady_timer timer(executor, deadline);
  auto expired = std::make_shared<std::atomic<bool>>(false);
  timer.async_wait([channel, expired](const asio::error_code& error) {
    if (error) return;
    expired->store(true);
    channel->close();
  });
  // Formed outside the co_await expression, which GCC 12 miscompiles when temporaries are passed
  // to a coroutine inside it.
  auto receive = channel->async_receive(asio::experimental::as_tuple(asio::use_awaitable));
  auto [error, text] = co_await std::move(receive);
  timer.cancel();
  // Whatever arrives from now on is dropped.
  channel->close();
  if (error) co_return Evaluation{expired->load() ? Evaluation::expired : Evaluation::failed, {}};
  co_return Evaluation{Evaluation::answered, std::move(text)};
}

// A user who has clicked or typed into the WhatsApp view meanwhile has put the focus there
// themselves: taking it back would send their typing to the ERP page.
void restore_focus_to_main(platform::Shell& shell, std::shared_ptr<platform::WebView> caller,
                           std::shared_ptr<platform::WebView> whatsapp, PressCount presses_before) {
  // Focus is a courtesy: failures are ignored and the result is returned either way.
  try {
    shell.run_on_ui([&shell, caller = std::move(caller), whatsapp = std::move(whatsapp),
                     presses_before = std::move(presses_before)] {
      try {
        if (whatsapp->user_presses() != *presses_before) return;
        if (shell.window_is_active(main_window_label)) caller->focus();
      } catch (...) {
      }
    });
  } catch (...) {
  }
}

}  // namespace

std::optional<std::string_view> check_assist_arguments(const commands::WhatsappAssistArgs& args) {
  using namespace assist_messages;
  if (std::find(assist_actions.begin(), assist_actions.end(), args.action) == assist_actions.end())
    return invalid_action;
  if (args.key.value_or("").size() > max_key_bytes || args.id.value_or("").size() > max_id_bytes ||
      char_count(args.text.value_or("")) > max_text_chars)
    return invalid_action;
  if (!valid_language(args.language.value_or("zh"))) return invalid_language;
  if (args.items) {
    if (!args.items->is_array() || args.items->size() > max_items ||
        !std::all_of(args.items->begin(), args.items->end(), valid_item))
      return invalid_items;
  }
  const bool voice_note = args.action == "prepare-voice-note";
  if (args.action == "attach" || voice_note) {
    if (!valid_file(args.file)) return invalid_file;
  }
  if (voice_note && !valid_voice_note(args)) return invalid_voice_note;
  return std::nullopt;
}

namespace {

std::string argument_text(const json& arguments) {
  return arguments.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

std::string assist_script_call(std::string_view function_expression, const json& arguments) {
  const auto expression = trim(function_expression);
  const auto argument = argument_text(arguments);
  std::string call;
  call.reserve(expression.size() + argument.size() + 20);
  call.append("JSON.stringify(").append(expression).append("(").append(argument).append("))");
  return call;
}

std::string assist_function_name(std::string_view function_expression) {
  // FNV-1a: a name, not a secret; it only has to change with the text.
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (const char c : trim(function_expression)) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3u;
  }
  char name[40];
  std::snprintf(name, sizeof name, "__quorinAssist_%016llx", static_cast<unsigned long long>(hash));
  return name;
}

std::string assist_named_call(std::string_view name, const json& arguments) {
  const std::string function = "window." + std::string(name);
  return "typeof " + function + " === 'function' ? JSON.stringify(" + function + "(" + argument_text(arguments) +
         ")) : " + json(assist_undefined).dump();
}

std::string assist_defining_call(std::string_view function_expression, std::string_view name, const json& arguments) {
  const auto expression = trim(function_expression);
  const auto argument = argument_text(arguments);
  // A page that has taken the name for itself still gets its answers: the function is then made
  // again by every call, as if there were no definition.
  std::string call;
  call.reserve(expression.size() + argument.size() + 2 * name.size() + 200);
  call.append("(() => { let f = window.").append(name).append("; if (typeof f !== 'function') { f = ")
      .append(expression).append("; try { Object.defineProperty(window, '").append(name)
      .append("', { value: f }); } catch (error) {} } return JSON.stringify(f(").append(argument).append(")); })()");
  return call;
}

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of a "\uXXXX" escape starting at `at` (the backslash), or -1.
int escaped_unit(std::string_view text, std::size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
  int unit = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    const int digit = hex_digit(text[i]);
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

bool is_high_surrogate(int unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(int unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// JSON.stringify writes a lone surrogate as an escape ("\ud83d" when a text was cut inside an
// emoji); JSON allows it, the page's JSON.parse reads it, but the validator refuses it. A copy
// for validation only, with each lone-surrogate escape replaced by "\ufffd" of the same length,
// or nothing when the text holds none. Escapes are recognised only inside strings.
std::optional<std::string> without_lone_surrogates(std::string_view text) {
  std::optional<std::string> copy;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!in_string) {
      in_string = c == '"';
      continue;
    }
    if (c == '"') {
      in_string = false;
      continue;
    }
    if (c != '\\') continue;
    const int unit = escaped_unit(text, i);
    if (unit < 0) {
      ++i;  // a two-character escape
      continue;
    }
    if (is_high_surrogate(unit) && is_low_surrogate(escaped_unit(text, i + 6))) {
      i += 11;  // a well-formed pair
      continue;
    }
    if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
      if (!copy) copy.emplace(text);
      copy->replace(i + 2, 4, "fffd");
    }
    i += 5;
  }
  return copy;
}

ResultInspection inspect(const char* data, std::size_t size, bool copy) {
  simdjson::dom::parser parser;
  simdjson::dom::element document;
  // The common case costs one pass; only a text the validator refuses is looked at again.
  std::optional<std::string> patched;
  if (parser.parse(data, size, copy).get(document) != simdjson::SUCCESS) {
    patched = without_lone_surrogates(std::string_view(data, size));
    if (!patched || parser.parse(patched->data(), patched->size(), true).get(document) != simdjson::SUCCESS) return {};
  }
  bool restore = false;
  if (document.is_object()) {
    bool flag = false;
    restore = document["restoreFocus"].get_bool().get(flag) == simdjson::SUCCESS && flag;
  }
  return {true, restore};
}

}  // namespace

ResultInspection inspect_assist_result(std::string_view text) { return inspect(text.data(), text.size(), true); }

Result assist_result_from_text(std::string text, bool want_restore_focus, bool& restore_focus) {
  restore_focus = false;
  if (text.size() > max_assist_result_bytes) return Result::fail(std::string(assist_messages::too_large));
  // The parser reads in blocks past the end; a text with that much spare capacity (the shell
  // leaves it) is read in place instead of copied first, 12 MiB less for the largest results.
  const bool in_place = text.capacity() - text.size() >= simdjson::SIMDJSON_PADDING;
  const auto inspection = inspect(text.data(), text.size(), !in_place);
  if (!inspection.is_json) return Result::fail(std::string(assist_messages::unreadable));
  restore_focus = want_restore_focus && inspection.restore_focus;
  return Result::ok_json_text(std::move(text));
}

asio::awaitable<Result> whatsapp_assist(std::shared_ptr<const AssistDependencies> deps, commands::WhatsappAssistArgs args,
                                        commands::CallContext context) {
  using namespace assist_messages;

  // 1. Request checks.
  if (!whatsapp_page_guard(context.caller.get())) co_return Result::fail(std::string(no_access));
  if (!deps->pane->current_profile()) co_return Result::fail(std::string(no_access));
  if (const auto refused = check_assist_arguments(args)) co_return Result::fail(std::string(*refused));

  // 2. Focus goes back to the ERP page only after a live draft translation.
  const bool want_restore_focus =
      args.action == "translate-draft" && args.id.value_or("").starts_with("typing-");

  // 3. The WhatsApp page, if there is one to talk to.
  const auto view = deps->shell.find_web_view(whatsapp_view_label);
  const auto no_chat = [] { return Result::ok(json{{"status", "no-chat"}}); };
  if (!view || !deps->pane->loaded->load()) co_return no_chat();
  const auto page_url = view->current_url();
  if (!page_url || !is_whatsapp_web_url(*page_url)) co_return no_chat();

  // 4. The script call: the status script is small and evaluated whole; the assist function is
  // defined by the first call into a document that lacks it.
  const bool status_query = args.action == "voice-attachment-status";
  const auto arguments = status_query ? status_arguments(args) : assist_arguments(args);
  const auto call = status_query ? assist_script_call(deps->scripts.status, arguments)
                                 : assist_named_call(deps->assist_name, arguments);

  // 5. Evaluate and wait, without holding a thread; one deadline covers both evaluations.
  const auto deadline = std::chrono::steady_clock::now() + deps->result_wait;
  const auto crashes_before = deps->pane->crashes->count();
  PressCount presses_before;
  if (want_restore_focus) {
    try {
      presses_before = count_presses_from_now(deps->shell, view);
    } catch (const std::exception&) {
      co_return Result::fail(std::string(unreadable));
    }
  }
  auto evaluation = co_await evaluate_until(*view, call, deadline);
  if (!status_query && evaluation.outcome == Evaluation::answered && evaluation.text == assist_undefined) {
    evaluation = co_await evaluate_until(*view, assist_defining_call(deps->scripts.assist, deps->assist_name, arguments),
                                         deadline);
  }
  if (evaluation.outcome == Evaluation::refused) co_return Result::fail(std::string(unreadable));
  // An evaluation that died with its page: there is no chat to talk to until the page is back.
  const auto lost = [&] {
    return deps->pane->crashes->count() != crashes_before ? no_chat() : Result::fail(std::string(timed_out));
  };
  if (evaluation.outcome != Evaluation::answered) {
    if (evaluation.outcome == Evaluation::failed) co_await ui_round_trip(deps->shell);
    co_return lost();
  }
  auto& text = evaluation.text;

  // 6. Result handling.
  bool restore_focus = false;
  auto result = assist_result_from_text(std::move(text), want_restore_focus, restore_focus);
  if (restore_focus) restore_focus_to_main(deps->shell, context.caller, view, std::move(presses_before));
  co_return result;
}

void install_whatsapp_assist_command(commands::CommandBodies& bodies, std::shared_ptr<BrowserPane> pane, platform::Shell& shell,
                                     AssistScripts scripts, std::chrono::steady_clock::duration result_wait) {
  auto deps = std::make_shared<const AssistDependencies>(AssistDependencies{std::move(pane), shell, std::move(scripts), result_wait});
  bodies.whatsapp_assist = [deps](commands::WhatsappAssistArgs args, commands::CallContext context) {
    return whatsapp_assist(deps, std::move(args), std::move(context));
  };
}

}  // namespace quorin::whatsapp_browser
