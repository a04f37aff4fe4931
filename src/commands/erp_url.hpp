#pragma once
#include "url/url.hpp"

#include <string_view>

namespace quorin {

// A URL belongs to the ERP application when its serialised origin is exactly the build's ERP
// origin and it carries no user name or password.
bool is_erp_url(const url::Url& url);
bool is_erp_url(std::string_view url_text);

// The ERP page that hosts the WhatsApp pane: the path with every trailing "/" removed is exactly
// "/whatsapp" (case-sensitive; query and fragment play no part).
bool is_whatsapp_path(std::string_view pathname);

}  // namespace quorin
