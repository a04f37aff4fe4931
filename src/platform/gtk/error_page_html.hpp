#pragma once
// The main view's own page for a top-level load that could not reach its server. Plain C++
// (unit-tested); error_page.cpp shows it.
#include <string>
#include <string_view>

namespace quorin::platform::gtk {

enum class LoadFailure {
  name_not_resolved,
  connection_refused,
  connection_reset,
  timed_out,
  tls,
  no_network,
  other
};

// A short English description for the log.
const char* load_failure_text(LoadFailure failure);

// The whole HTML document: what went wrong in plain words, the address, and a "重试" button that
// loads the address again in place of the page. A TLS failure offers nothing else.
std::string error_page_html(LoadFailure failure, std::string_view address);

// The script that retries from the page: the address replaces the error page in the history.
std::string error_page_retry_script(std::string_view address);

}  // namespace quorin::platform::gtk
