#pragma once
// The top-level document filter: a content-blocker rule list that lets the top frame load
// documents from one origin only. It acts in the network layer before a request leaves, redirect
// hops included, and leaves sub-frames alone; a blocked load ends in "load-failed" with its URL.
// It does not see about: and other non-network schemes, which the navigation policy decides.
#include "platform/gtk/gobject_ref.hpp"

#include <webkit/webkit.h>

#include <filesystem>
#include <functional>
#include <string>

namespace quorin::platform::gtk {

// The rule list's JSON text for `origin` (a serialised http(s) origin).
std::string top_level_rules(const std::string& origin);

// Whether `error` is the filter's own report of a blocked load.
bool blocked_by_filter(const GError* error);

// UI thread: compiles the rules under `store_directory` and adds them to `content`, then calls
// `ready(true)`; `ready(false)` when they cannot be built (the view must then load nothing).
void add_top_level_filter(WebKitUserContentManager* content, const std::filesystem::path& store_directory,
                          const std::string& origin, std::function<void(bool)> ready);

}  // namespace quorin::platform::gtk
