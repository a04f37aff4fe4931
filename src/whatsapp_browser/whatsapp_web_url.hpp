#pragma once
// Which URLs belong to WhatsApp Web: the only pages the WhatsApp view may show, and the only
// pages whose loads the ERP page hears about.
#include "url/url.hpp"

#include <string>
#include <string_view>

namespace quorin::whatsapp_browser {

// True for https URLs on exactly the build's WhatsApp Web host, on the default port, with no
// user name or password.
bool is_whatsapp_web_url(const url::Url& url);
bool is_whatsapp_web_url(std::string_view url_text);

// Where a new WhatsApp view starts: the WhatsApp Web origin followed by "/".
std::string whatsapp_start_url();

}  // namespace quorin::whatsapp_browser
