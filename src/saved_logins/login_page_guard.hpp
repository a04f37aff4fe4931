#pragma once
// Every saved-login call re-checks its caller, independent of the access rules in front of it:
// only the main window's ERP login page (and, for some commands, the change-password page).
#include "platform/web_view.hpp"

namespace quorin::saved_logins {

enum class LoginPages { login_only, login_or_change_password };

bool login_page_guard_passes(const platform::WebView* caller, LoginPages pages);

}  // namespace quorin::saved_logins
