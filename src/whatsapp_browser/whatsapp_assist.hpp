#pragma once
// `whatsapp_assist`: runs one assist action inside the WhatsApp Web page and hands the script's
// result object back to the ERP page unchanged.
#include "commands/command_args.hpp"
#include "commands/command_registry.hpp"
#include "commands/result.hpp"
#include "platform/web_view.hpp"
#include "whatsapp_browser/browser_pane.hpp"

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quorin::whatsapp_browser {

namespace assist_messages {
inline constexpr std::string_view no_access = "当前窗口无法访问 WhatsApp 浏览器";
inline constexpr std::string_view invalid_action = "无效的会话辅助操作";
inline constexpr std::string_view invalid_language = "无效的会话语言";
inline constexpr std::string_view invalid_items = "译文数据无效";
inline constexpr std::string_view invalid_file = "附件无法交给 WhatsApp";
inline constexpr std::string_view invalid_voice_note = "请选择有效的 MP3 语音文件";
inline constexpr std::string_view unreadable = "无法读取当前 WhatsApp 会话";
inline constexpr std::string_view timed_out = "读取会话超时";
inline constexpr std::string_view too_large = "会话辅助返回的数据过大";
}  // namespace assist_messages

// Largest result text one evaluation may hand back (12 MiB).
inline constexpr std::size_t max_assist_result_bytes = 12582912;
inline constexpr std::chrono::milliseconds assist_result_wait{5000};

// The two page scripts, each one expression whose value is a function (surrounding white space is
// trimmed).
struct AssistScripts {
  std::string assist;
  std::string status;
};

// The argument checks that follow the caller and lease checks, in order; the first failing
// check's message, or nothing when the request may be evaluated.
std::optional<std::string_view> check_assist_arguments(const commands::WhatsappAssistArgs& args);

// The page-side call: the script asked to return its result as one JSON string, so the shell
// hands a single string across instead of converting a large object value by value.
std::string assist_script_call(std::string_view function_expression, const nlohmann::json& arguments);

// The assist script is tens of kilobytes, and its arguments differ from call to call: evaluated
// whole, every call would parse it again, and compile it again for every new argument text, on
// WhatsApp's main thread. So it is defined once per document, as a window member that the page
// can neither replace nor enumerate, and then called by name. The name carries a hash of the
// script, so a document never runs another script's definition.
std::string assist_function_name(std::string_view function_expression);
// Calls the defined function, or yields assist_undefined when the document has no definition.
std::string assist_named_call(std::string_view name, const nlohmann::json& arguments);
// Defines the function (unless the document has it already), then calls it.
std::string assist_defining_call(std::string_view function_expression, std::string_view name,
                                 const nlohmann::json& arguments);
// Not a JSON text, so no result can be mistaken for it.
inline constexpr std::string_view assist_undefined = "quorin: assist function undefined";

// What the command learns from a result text without building a document of its own.
struct ResultInspection {
  bool is_json = false;       // exactly one JSON value
  bool restore_focus = false;  // an object whose `restoreFocus` is the boolean true
};
ResultInspection inspect_assist_result(std::string_view text);

// Turns an evaluation's text into the command's result (size bound, validation, pass-through).
// `restore_focus` is set when the caller asked for it and the result allows it.
commands::Result assist_result_from_text(std::string text, bool want_restore_focus, bool& restore_focus);

struct AssistDependencies {
  std::shared_ptr<BrowserPane> pane;
  platform::Shell& shell;
  AssistScripts scripts;
  // How long one call may wait for its evaluation(s); tests shorten it.
  std::chrono::steady_clock::duration result_wait = assist_result_wait;
  std::string assist_name = assist_function_name(scripts.assist);
};

asio::awaitable<commands::Result> whatsapp_assist(std::shared_ptr<const AssistDependencies> deps,
                                                  commands::WhatsappAssistArgs args,
                                                  commands::CallContext context);

// Sets bodies.whatsapp_assist. `shell` must outlive every command; the lead passes quorin::scripts::assist_js / status_js as `scripts`.
void install_whatsapp_assist_command(commands::CommandBodies& bodies, std::shared_ptr<BrowserPane> pane,
                                     platform::Shell& shell, AssistScripts scripts,
                                     std::chrono::steady_clock::duration result_wait = assist_result_wait);

}  // namespace quorin::whatsapp_browser
