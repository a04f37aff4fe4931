#pragma once
// The command whatsapp_bind: trades a ticket from the ERP page for an authorization lease from
// the ERP server, and commits it unless the pane was released meanwhile.
#include "commands/command_args.hpp"
#include "commands/command_registry.hpp"
#include "commands/result.hpp"
#include "platform/web_view.hpp"
#include "runtime/runtime.hpp"
#include "whatsapp_browser/browser_pane.hpp"

#include <asio/awaitable.hpp>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace quorin::whatsapp_browser {

namespace bind_messages {
inline constexpr std::string_view cannot_authorize = "当前窗口无法授权 WhatsApp 浏览器。";
inline constexpr std::string_view service_unavailable = "Quorin授权服务暂不可用";
inline constexpr std::string_view session_expired = "Quorin会话授权已失效，请重新登录。";
inline constexpr std::string_view unreadable = "无法读取Quorin授权服务";
inline constexpr std::string_view bad_profile = "Quorin授权状态无效";
inline constexpr std::string_view bad_lease = "Quorin授权时限无效";
inline constexpr std::string_view left_page = "请返回客户会话中心";
inline constexpr std::string_view browser_failed = "浏览器操作失败";
inline constexpr std::string_view session_switched = "Quorin会话已切换，请重新连接。";
inline constexpr std::string_view close_failed = "无法关闭上一账号的 WhatsApp 窗口";
}  // namespace bind_messages

inline constexpr std::chrono::milliseconds shortest_lease{30000};
inline constexpr std::chrono::milliseconds longest_lease{120000};

// Exactly 64 characters of 0-9a-f.
bool is_bind_ticket(std::string_view ticket);

struct BindAnswer {
  std::string profile;
  std::chrono::milliseconds lease_length{0};
};
// Reads a 2xx body: the accepted answer, or the failure message (unreadable, bad profile, bad
// lease, checked in that order).
std::variant<BindAnswer, std::string_view> read_bind_answer(const std::string& body);

asio::awaitable<commands::Result> whatsapp_bind(std::shared_ptr<BrowserPane> pane, platform::Shell& shell,
                                                runtime::Runtime& runtime, commands::WhatsappBindArgs args,
                                                commands::CallContext context);

// Sets bodies.whatsapp_bind. `shell` and `runtime` must outlive every command and task.
void install_whatsapp_bind_command(commands::CommandBodies& bodies, std::shared_ptr<BrowserPane> pane,
                                   platform::Shell& shell, runtime::Runtime& runtime);

}  // namespace quorin::whatsapp_browser
