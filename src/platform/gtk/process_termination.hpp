#pragma once
// WebKit's reason for a web process that ended, in the interface's terms.
#include "platform/web_view.hpp"

#include <webkit/webkit.h>

namespace quorin::platform::gtk {

inline ProcessTermination termination_reason(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return ProcessTermination::memory_limit;
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return ProcessTermination::requested;
    default:
      return ProcessTermination::crashed;
  }
}

}  // namespace quorin::platform::gtk
