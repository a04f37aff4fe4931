#pragma once
// Which caller may drive the WhatsApp pane: the main window while it shows the ERP WhatsApp page.
#include "platform/web_view.hpp"
#include "url/url.hpp"

#include <string_view>

namespace quorin::whatsapp_browser {

inline constexpr std::string_view main_window_label = "main";
// The caller is the web view labelled "main", its current URL is known, is an ERP URL, and its
// path is the WhatsApp page. A null caller fails.
bool whatsapp_page_guard(const platform::WebView* caller);

}  // namespace quorin::whatsapp_browser
