#pragma once
// `whatsapp_view`: shows WhatsApp Web in a child web view laid over a rectangle of the ERP page,
// with up to two cover holes, and hides, reloads or releases it.
#include "commands/command_args.hpp"
#include "commands/command_registry.hpp"
#include "commands/result.hpp"
#include "platform/web_view.hpp"
#include "runtime/runtime.hpp"
#include "whatsapp_browser/browser_pane.hpp"

#include <asio/awaitable.hpp>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <span>
#include <string_view>

namespace quorin::whatsapp_browser {

namespace view_messages {
inline constexpr std::string_view no_access = "当前窗口无法访问 WhatsApp 浏览器。";
inline constexpr std::string_view lock_unusable = "浏览器操作失败";
inline constexpr std::string_view not_authorised = "需要Quorin外贸工具 会话授权。";
inline constexpr std::string_view invalid_pane = "WhatsApp 显示区域尺寸无效。";
inline constexpr std::string_view invalid_covers = "WhatsApp 覆盖区域无效。";
inline constexpr std::string_view unknown_action = "无法识别浏览器操作。";
inline constexpr std::string_view invalid_start_url = "WhatsApp 地址无效";
inline constexpr std::string_view no_data_directory = "无法打开Quorin本机数据目录";
inline constexpr std::string_view no_profile_directory = "无法创建 WhatsApp 本机会话目录";
// The shell reports a failed creation without a text of its own.
inline constexpr std::string_view creation_failed = "The WhatsApp web view could not be created";
}  // namespace view_messages

// Pane rectangle and cover limits, checked before anything is touched.
bool valid_pane_rect(const commands::WhatsappViewArgs& args);
bool valid_covers(std::span<const commands::CoverRect> covers, double pane_width, double pane_height);

// Sets the bounds, then queues the cut-out and the visibility decision to the UI thread. The
// callback reads `loaded` when it runs: a view stays hidden until its page has loaded, and with
// covers it is shown only if the holes could be cut. The shell's error text when a request fails.
std::optional<std::string> place_view(platform::Shell& shell, const std::shared_ptr<platform::WebView>& view,
                                      platform::LogicalRect pane, std::vector<commands::CoverRect> covers,
                                      std::shared_ptr<std::atomic<bool>> loaded);

struct ViewDependencies {
  std::shared_ptr<BrowserPane> pane;
  platform::Shell& shell;
  const platform::DataDirectories& directories;
  runtime::Runtime& runtime;  // profile directories are created on its blocking pool
};

asio::awaitable<commands::Result> whatsapp_view(std::shared_ptr<const ViewDependencies> deps,
                                                commands::WhatsappViewArgs args,
                                                commands::CallContext context);

// Sets bodies.whatsapp_view. `shell`, `directories` and `runtime` must outlive every command.
void install_whatsapp_view_command(commands::CommandBodies& bodies, std::shared_ptr<BrowserPane> pane, platform::Shell& shell,
                                   const platform::DataDirectories& directories, runtime::Runtime& runtime);

}  // namespace quorin::whatsapp_browser
