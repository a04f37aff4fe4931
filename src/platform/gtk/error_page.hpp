#pragma once
// The main view's own error page: a top-level load that cannot reach its server (name lookup, a
// refused or reset connection, a time-out, TLS) shows a local page naming the problem and the
// address, with a retry button, in place of the engine's one-line text. The page lives at a
// scheme of its own, so it is no ERP document: no bridge, no call function, and its commit
// releases the pane like any other page. The address is loaded again when the network comes back.
#include <webkit/webkit.h>

#include <functional>
#include <string>

namespace quorin::platform::gtk {

inline constexpr char error_page_uri[] = "quorin-error://page/";
// User-script pattern that matches the error page, to keep the bridge off it.
inline constexpr char error_page_pattern[] = "quorin-error://*/*";

// UI thread, once per main view, after its navigation policy is connected. `log` gets one line
// per failure shown.
void connect_error_page(WebKitWebView* view, std::function<void(const std::string&)> log);

// Whether `uri` is the error page this view is being sent to by the shell; nothing else may load
// it (a page cannot make one up).
bool is_expected_error_page(WebKitWebView* view, const std::string& uri);

// UI thread: when the view shows the error page, loads the failed address again and answers true.
bool retry_failed_load(WebKitWebView* view);

}  // namespace quorin::platform::gtk
