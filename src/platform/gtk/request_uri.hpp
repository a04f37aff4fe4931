#pragma once
// The address a WebKit request asks for, as the hooks are given it.
#include <webkit/webkit.h>

#include <string>

namespace quorin::platform::gtk {

// Empty when there is no request or it carries no address.
inline std::string request_uri(WebKitURIRequest* request) {
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  return uri ? uri : "";
}

}  // namespace quorin::platform::gtk
