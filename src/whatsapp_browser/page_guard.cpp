/*
 * Lets a caller through only when its label, current URL, ERP check and path check all succeed,
 * stopping at the first failure.
 */
#include "whatsapp_browser/page_guard.hpp"

#include "commands/erp_url.hpp"

namespace quorin::whatsapp_browser {

bool whatsapp_page_guard(const platform::WebView* caller) {
  if (!caller || caller->label() != main_window_label) return false;
  const auto text = caller->current_url();
  if (!text) return false;
  const auto parsed = url::parse(*text);
  return parsed && is_erp_url(*parsed) && is_whatsapp_path(parsed->pathname());
}

}  // namespace quorin::whatsapp_browser
