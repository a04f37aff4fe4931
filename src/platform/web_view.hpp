#pragma once
// What the features need from the desktop web-view shell. Only platform backends (gtk/, linux/,
// windows/) include toolkit headers; everything here is plain C++ so the logic is tested with fakes.
//
// Threading: every method may be called from any thread unless marked "UI thread". Requests are
// queued to the UI thread and run there in the order issued; none of them blocks the caller.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorin::platform {

// Logical (device-independent) pixels, relative to the main window's client area.
struct LogicalRect {
  double x = 0, y = 0, width = 0, height = 0;
};

// Device pixels, relative to the web view's own top-left corner.
struct DeviceRect {
  std::int32_t x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const DeviceRect&, const DeviceRect&) = default;
};

// The string a script evaluated to, or nothing when it threw or did not yield a string.
using EvaluateCallback = std::function<void(std::optional<std::string>)>;
// Shells may allocate an evaluated text with this much capacity past its end, so that a consumer
// can validate a large text in place instead of copying it; consumers check capacity().
inline constexpr std::size_t evaluate_text_spare = 64;

class WebView {
 public:
  virtual ~WebView() = default;

  virtual std::string label() const = 0;
  // The URL of the document currently shown; empty when it cannot be obtained.
  virtual std::optional<std::string> current_url() const = 0;

  virtual void set_bounds(LogicalRect bounds) = 0;
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void reload() = 0;
  // Destroys the view; the shell forgets its label at once, so lookups after close find nothing.
  virtual void close() = 0;
  // Runs `script` in the top-level document; `done` runs on the UI thread.
  virtual void evaluate(std::string script, EvaluateCallback done) = 0;
  // The same for an expression whose string may run to megabytes: a shell may move a long one by
  // a cheaper way than the evaluation's own result. `done` gets the same text either way.
  virtual void evaluate_text(std::string expression, EvaluateCallback done) {
    evaluate(std::move(expression), std::move(done));
  }
  virtual void focus() = 0;

  // UI thread: the host window's scale factor (device pixels per logical pixel).
  virtual double scale_factor() const = 0;
  // UI thread: size of the view's drawing area in device pixels.
  virtual DeviceRect device_bounds() const = 0;
  // UI thread: cut `holes` out of the view so the page below shows through and receives the
  // clicks there; an empty list removes every hole. False when the view cannot apply it.
  virtual bool set_cutout(const std::vector<DeviceRect>& holes) = 0;
  // UI thread: how many key and pointer-button presses the user has given the view; a change
  // tells that the user has been in it. Stays 0 where the shell does not count them.
  virtual std::uint64_t user_presses() const { return 0; }
};

enum class PageLoadEvent { started, finished };

// Why the process that renders a view's pages has ended. The view shows nothing until it loads
// a page again.
enum class ProcessTermination { crashed, memory_limit, requested };

inline const char* termination_text(ProcessTermination reason) {
  switch (reason) {
    case ProcessTermination::crashed:
      return "crashed";
    case ProcessTermination::memory_limit:
      return "exceeded its memory limit";
    case ProcessTermination::requested:
      return "was ended on request";
  }
  return "ended";
}

struct ChildWebViewOptions {
  std::string label;
  std::string parent_label;  // the window whose main view it is laid over
  std::string start_url;
  std::filesystem::path profile_directory;  // persistent browser data, cookies included
  LogicalRect bounds;
  // The serialised origin the top-level document may load from; other http(s) documents are
  // stopped before their request leaves (redirect hops included).
  std::string top_level_origin;
  // Audio and media that the page starts run without waiting for a user gesture (a recorder
  // that makes its audio engine in a callback hears its input).
  bool autoplay = false;
  // UI thread: true lets a navigation of the top-level document proceed (asked for what the
  // origin rule cannot see: other schemes, and again at the response).
  std::function<bool(const std::string& url)> navigation_filter;
  // UI thread: asked for every new window the page requests; true would allow it.
  std::function<bool(const std::string& url)> new_window_handler;
  // UI thread: load progress of the top-level document. `started` comes when a new document
  // replaces the old one (a refused or failed navigation never starts), `finished` when it has
  // loaded; both with the new document's URL.
  std::function<void(PageLoadEvent, const std::string& url)> page_load_handler;
  // UI thread: the view's web process has ended (crash, kill, memory limit).
  std::function<void(ProcessTermination)> process_terminated;
  // UI thread: the user asked to reload the page (F5, Ctrl+R); without it the view reloads itself.
  std::function<void()> reload_requested;
};

class Shell {
 public:
  virtual ~Shell() = default;

  virtual std::shared_ptr<WebView> find_web_view(std::string_view label) = 0;
  // Creates the view on the UI thread; `created` runs there with the view, or null on failure.
  virtual void create_child_web_view(ChildWebViewOptions options,
                                     std::function<void(std::shared_ptr<WebView>)> created) = 0;
  virtual void run_on_ui(std::function<void()> task) = 0;
  // UI thread: whether the window with this label is the active (focused) window.
  virtual bool window_is_active(std::string_view label) const = 0;
};

// Hands a URL to the desktop's default handler (browser, mail client). Fire and forget.
class ExternalOpener {
 public:
  virtual ~ExternalOpener() = default;
  virtual void open(const std::string& url) = 0;
};

class DataDirectories {
 public:
  virtual ~DataDirectories() = default;
  // The per-user local application-data folder joined with the application identifier.
  virtual std::filesystem::path local_data_directory() const = 0;
};

}  // namespace quorin::platform
