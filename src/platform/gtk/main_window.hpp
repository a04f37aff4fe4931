#pragma once
// The main window: one top-level window holding the main view, with its settings and hooks.
#include "platform/gtk/application.hpp"
#include "platform/gtk/gobject_ref.hpp"
#include "platform/gtk/gtk_shell.hpp"
#include "platform/gtk/gtk_web_view.hpp"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <memory>
#include <string>
#include <variant>

namespace quorin::platform::gtk {

// What the main view's signal handlers point to; it must outlive the window.
struct MainWindow {
  GtkShell* shell = nullptr;
  MainWindowSettings settings;
  std::string token;
  std::shared_ptr<GtkWebView> view;
  Ref<WebKitNetworkSession> session;
  Ref<WebKitUserContentManager> content;
};

// UI thread: opens the window and starts loading its start page; an error text on failure. The
// caller keeps the result for the whole run.
std::variant<std::unique_ptr<MainWindow>, std::string> open_main_window(GtkApplication* app, GtkShell& shell,
                                                                       MainWindowSettings settings);

}  // namespace quorin::platform::gtk
