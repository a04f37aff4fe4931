#pragma once
// Which caller may drive the WhatsApp pane: the main window while it shows the ERP WhatsApp page.
#include "platform/web_view.hpp"
#include "url/url.hpp"

#include <string_view>

namespace quorin::whatsapp_browser {

inline constexpr std::string_view main_window_label = "main";
inline constexpr std::string_view whatsapp_page_path = "/whatsapp";

// The path with every trailing "/" removed is exactly "/whatsapp" (query and fragment play no
// part). Also what the main window's navigation hook uses to decide whether to release the pane.
bool is_whatsapp_page_path(const url::Url& url);

// The caller is the web view labelled "main", its current URL is known, is an ERP URL, and its
// path is the WhatsApp page. A null caller fails.
bool whatsapp_page_guard(const platform::WebView* caller);

}  // namespace quorin::whatsapp_browser
