#pragma once
// The GTK 4 + WebKitGTK desktop shell behind a toolkit-free interface, so that start-up code
// never sees a GTK or WebKit header.
#include "platform/web_view.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quorin::platform::gtk {

// One call of the page's `window.__QUORIN_IPC__.invoke(command, args)`.
struct PageCall {
  std::string command;
  std::optional<std::string> args_json;  // JSON text; absent when the page passed no argument
  bool bytes_payload = false;            // the page passed an ArrayBuffer or a typed array
  // The calling web view; null when the message did not come from the shell's own call function
  // in the top-level document (a sub-frame posting to the handler directly).
  std::shared_ptr<WebView> caller;
};

// Settles a call exactly once, from any thread: `ok` with JSON text, or a failure message.
using PageReply = std::function<void(bool ok, std::string text)>;

struct MainWindowSettings {
  std::string label;
  std::string start_url;
  std::string title;  // fixed; the page's title is never copied
  int width = 0, height = 0;
  int min_width = 0, min_height = 0;
  std::filesystem::path browser_data_directory;  // persistent cookies and storage of the view
  // Only top-level documents of this origin get the call function.
  std::string page_origin;
  std::vector<std::string> init_scripts;  // top-level frame only, at document start, in order
  // UI thread. Navigation of the top-level document: true lets it load.
  std::function<bool(const std::string& url)> navigation_hook;
  // UI thread. A requested new window: true opens it as a plain window of its own.
  std::function<bool(const std::string& url)> new_window_hook;
  // UI thread. A requested download: true lets it proceed.
  std::function<bool(const std::string& url)> download_hook;
  std::function<void(PageCall, PageReply)> call_handler;
  // UI thread. The main view's web process has ended; `last_url` is the view's address then. The
  // answer is the address to load again, or nothing to leave the view as it is.
  std::function<std::optional<std::string>(ProcessTermination, std::optional<std::string> last_url)>
      process_terminated_hook;
};

class Application {
 public:
  virtual ~Application() = default;

  virtual Shell& shell() = 0;
  // UI thread: opens a top-level window with one web view. An error text on failure.
  virtual std::optional<std::string> open_main_window(MainWindowSettings settings) = 0;
  // Runs the event loop until the last application window closes. `setup` runs once on the UI
  // thread after start; an error from it ends the loop and is returned.
  virtual std::optional<std::string> run(std::function<std::optional<std::string>()> setup) = 0;
};

// Builds the application with its identifier; the toolkit's error when it cannot (no display).
std::variant<std::unique_ptr<Application>, std::string> create_application(const std::string& identifier);

}  // namespace quorin::platform::gtk
