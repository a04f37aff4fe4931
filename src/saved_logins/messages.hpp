#pragma once
// The store's user-facing failure messages. The page shows them as they are.
#include <string_view>

namespace quorin::saved_logins {

inline constexpr std::string_view invalid_email_message = "请选择有效的登录邮箱。";
inline constexpr std::string_view password_rejected_message = "密码无法保存到系统密码存储。";
inline constexpr std::string_view wrong_page_message = "只可在Quorin桌面登录页面管理已保存账号。";
inline constexpr std::string_view store_unavailable_message = "系统密码存储暂不可用。";

}  // namespace quorin::saved_logins
