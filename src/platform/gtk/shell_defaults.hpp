#pragma once
// What users expect of a browser window in every view: zoom, print, find, reload and history keys,
// the link-address bubble and spell checking. Keys reach these only after the page had them: a
// page that handles a key (preventDefault) keeps it.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <functional>

namespace quorin::platform::gtk {

struct ViewDefaults {
  // F5 and Ctrl+R.
  std::function<void()> reload;
  // Alt+Left and Alt+Right go back and forward (the main view); the navigation policy still
  // decides every load.
  WebKitUserContentManager* history_keys = nullptr;
};

// UI thread, once per window: the keys of every view laid in `overlay`.
void connect_shell_keys(GtkOverlay* overlay);

// UI thread: `view`, laid in `overlay`, gets the defaults.
void add_view_defaults(WebKitWebView* view, GtkOverlay* overlay, ViewDefaults defaults);

// UI thread: spell checking in the desktop's languages (those with a dictionary installed) and
// English (US), with suggestions in the context menu. The dictionaries cost tens of milliseconds
// and several MiB, so they are loaded at the first key or button press in a window of `overlay`.
void enable_spell_checking_on_first_input(GtkOverlay* overlay);

}  // namespace quorin::platform::gtk
