#pragma once
#include "url/url.hpp"

#include <string_view>

namespace quorin {

// A URL belongs to the ERP application when its serialised origin is exactly the build's ERP
// origin and it carries no user name or password.
bool is_erp_url(const url::Url& url);
bool is_erp_url(std::string_view url_text);

}  // namespace quorin
