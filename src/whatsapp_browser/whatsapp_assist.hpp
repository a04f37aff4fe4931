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

// The two page scripts, each one function expression (surrounding white space is trimmed).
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
  // How long one evaluation may take; tests shorten it.
  std::chrono::steady_clock::duration result_wait = assist_result_wait;
};

asio::awaitable<commands::Result> whatsapp_assist(std::shared_ptr<const AssistDependencies> deps,
                                                  commands::WhatsappAssistArgs args,
                                                  commands::CallContext context);

// Sets bodies.whatsapp_assist. `shell` must outlive every command; the lead passes quorin::scripts::assist_js / status_js as `scripts`.
void install_whatsapp_assist_command(commands::CommandBodies& bodies, std::shared_ptr<BrowserPane> pane,
                                     platform::Shell& shell, AssistScripts scripts,
                                     std::chrono::steady_clock::duration result_wait = assist_result_wait);

}  // namespace quorin::whatsapp_browser
