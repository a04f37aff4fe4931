#pragma once
// Permission requests of a child view's pages: the microphone and camera (getUserMedia) and
// notifications. WebKit denies every request nobody answers; here the user is asked once per
// profile and site, in a bar across the top of the window, and the answer is kept in the profile.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <filesystem>

namespace quorin::platform::gtk {

// UI thread, once per view: answers `view`'s requests from the answers kept in
// `profile_directory`, and shows the prompt over `overlay` for those not answered yet.
void connect_permission_prompt(WebKitWebView* view, GtkOverlay* overlay,
                               const std::filesystem::path& profile_directory);

}  // namespace quorin::platform::gtk
