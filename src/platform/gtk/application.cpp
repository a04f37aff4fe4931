#include "platform/gtk/application.hpp"

#include "platform/gtk/cutout_view.hpp"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cmath>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <utility>

namespace quorin::platform::gtk {

namespace {

// Owning reference to a GObject.
template <class T>
class Ref {
 public:
  Ref() = default;
  explicit Ref(T* adopted) : p_(adopted) {}
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  Ref& operator=(Ref&& o) noexcept {
    reset();
    p_ = std::exchange(o.p_, nullptr);
    return *this;
  }
  ~Ref() { reset(); }
  static Ref add(T* p) { return Ref(p ? static_cast<T*>(g_object_ref(p)) : nullptr); }
  void reset() {
    if (p_) g_object_unref(p_);
    p_ = nullptr;
  }
  T* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};
using GChars = std::unique_ptr<char, GFreeDeleter>;

// Work for the UI thread, run strictly in the order it was queued, from whichever thread.
class UiQueue {
 public:
  void post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    if (!scheduled_) {
      scheduled_ = true;
      g_idle_add_full(G_PRIORITY_DEFAULT, &UiQueue::drain, this, nullptr);
    }
  }

 private:
  static gboolean drain(gpointer self_ptr) {
    auto* self = static_cast<UiQueue*>(self_ptr);
    std::deque<std::function<void()>> batch;
    {
      std::lock_guard lock(self->mutex_);
      batch.swap(self->tasks_);
    }
    for (auto& task : batch) task();
    std::lock_guard lock(self->mutex_);
    if (self->tasks_.empty()) {
      self->scheduled_ = false;
      return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
  }

  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  bool scheduled_ = false;
};

std::string random_token() {
  std::random_device device;
  static constexpr char hex[] = "0123456789abcdef";
  std::string token;
  for (int i = 0; i < 32; ++i) token += hex[device() & 0xf];
  return token;
}

std::string js_string(const std::string& text) {
  // Only ever called with hex tokens and serialised origins, which need no escaping beyond quotes.
  return "\"" + text + "\"";
}

// The page's call function, for the main window's top-level documents on the page origin. The
// handler object is visible to every frame, so each message carries a per-process token that only
// this closure knows; a sub-frame posting to the handler directly is answered as a refused call.
std::string call_function_script(const std::string& token, const std::string& origin) {
  return "((token, origin) => {\n"
         "  'use strict';\n"
         "  if (window.top !== window || location.origin !== origin) return;\n"
         "  const handlers = window.webkit && window.webkit.messageHandlers;\n"
         "  const handler = handlers && handlers.quorinIpc;\n"
         "  if (!handler) return;\n"
         "  const post = handler.postMessage, apply = Reflect.apply, stringify = JSON.stringify;\n"
         "  const then = Promise.prototype.then, rejected = Promise.reject.bind(Promise);\n"
         "  const isView = ArrayBuffer.isView, Bytes = ArrayBuffer, text = String, Failure = Error;\n"
         // WebKit rejects with an Error carrying the message; the page gets the message itself.
         "  const unwrap = (e) => { throw (e instanceof Failure ? e.message : e); };\n"
         "  const invoke = (command, args) => {\n"
         "    let message;\n"
         "    try {\n"
         "      const bytes = args instanceof Bytes || isView(args);\n"
         "      const json = bytes || args === undefined ? null : stringify(args);\n"
         "      message = { token, command: text(command), args: json === undefined ? null : json, bytes };\n"
         "    } catch (e) {\n"
         "      return rejected(text(e && e.message !== undefined ? e.message : e));\n"
         "    }\n"
         "    return apply(then, apply(post, handler, [message]), [undefined, unwrap]);\n"
         "  };\n"
         "  Object.defineProperty(window, '__QUORIN_IPC__', {\n"
         "    value: Object.freeze({ invoke }), writable: false, enumerable: false, configurable: false });\n"
         "})(" +
         js_string(token) + ", " + js_string(origin) + ");";
}

class GtkShell;

class GtkWebView final : public WebView, public std::enable_shared_from_this<GtkWebView> {
 public:
  GtkWebView(GtkShell& shell, std::string label, WebKitWebView* view, GtkOverlay* overlay, bool child)
      : shell_(shell), label_(std::move(label)), view_(Ref<WebKitWebView>::add(view)),
        overlay_(Ref<GtkOverlay>::add(overlay)), child_(child) {}

  std::string label() const override { return label_; }
  std::optional<std::string> current_url() const override {
    std::lock_guard lock(url_mutex_);
    return url_;
  }
  void set_current_url(const char* uri) {
    std::lock_guard lock(url_mutex_);
    if (uri && *uri) {
      url_ = uri;
    } else {
      url_.reset();
    }
  }

  void set_bounds(LogicalRect bounds) override;
  void show() override;
  void hide() override;
  void reload() override;
  void close() override;
  void evaluate(std::string script, EvaluateCallback done) override;
  void focus() override;
  double scale_factor() const override;
  DeviceRect device_bounds() const override;
  bool set_cutout(const std::vector<DeviceRect>& holes) override;

  // UI thread.
  WebKitWebView* view() const { return view_.get(); }
  GtkOverlay* overlay() const { return overlay_.get(); }
  void apply_bounds(LogicalRect bounds);

 private:
  template <class F>
  void on_ui(F f);

  GtkShell& shell_;
  const std::string label_;
  Ref<WebKitWebView> view_;   // UI thread; empty once closed
  Ref<GtkOverlay> overlay_;   // the main view's overlay that child views sit in
  const bool child_;
  mutable std::mutex url_mutex_;
  std::optional<std::string> url_;
};

class GtkShell final : public Shell {
 public:
  explicit GtkShell(UiQueue& queue) : queue_(queue) {}

  std::shared_ptr<WebView> find_web_view(std::string_view label) override { return find(label); }
  std::shared_ptr<GtkWebView> find(std::string_view label) {
    std::lock_guard lock(mutex_);
    const auto found = views_.find(std::string(label));
    return found == views_.end() ? nullptr : found->second;
  }
  void add(const std::shared_ptr<GtkWebView>& view) {
    std::lock_guard lock(mutex_);
    views_[view->label()] = view;
  }
  void forget(const std::string& label, const GtkWebView* which) {
    std::lock_guard lock(mutex_);
    const auto found = views_.find(label);
    if (found != views_.end() && found->second.get() == which) views_.erase(found);
  }

  void create_child_web_view(ChildWebViewOptions options,
                             std::function<void(std::shared_ptr<WebView>)> created) override;
  void run_on_ui(std::function<void()> task) override { queue_.post(std::move(task)); }
  bool window_is_active(std::string_view label) const override;

 private:
  UiQueue& queue_;
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<GtkWebView>> views_;
};

template <class F>
void GtkWebView::on_ui(F f) {
  shell_.run_on_ui([self = shared_from_this(), f = std::move(f)]() mutable {
    if (self->view_) f(*self);
  });
}

// Child views are placed by the overlay's "get-child-position" handler from these bounds, so the
// view gets exactly its rectangle whatever size WebKit would like to have.
constexpr char bounds_key[] = "quorin-bounds";

void GtkWebView::apply_bounds(LogicalRect b) {
  if (!child_) return;
  auto* widget = GTK_WIDGET(view_.get());
  auto* rect = g_new0(GdkRectangle, 1);
  *rect = {static_cast<int>(std::lround(b.x)), static_cast<int>(std::lround(b.y)),
           static_cast<int>(std::lround(b.width)), static_cast<int>(std::lround(b.height))};
  g_object_set_data_full(G_OBJECT(widget), bounds_key, rect, g_free);
  gtk_widget_queue_resize(widget);
}

gboolean place_child(GtkOverlay*, GtkWidget* widget, GdkRectangle* allocation, gpointer) {
  const auto* rect = static_cast<const GdkRectangle*>(g_object_get_data(G_OBJECT(widget), bounds_key));
  if (!rect) return FALSE;
  *allocation = *rect;
  return TRUE;
}

void GtkWebView::set_bounds(LogicalRect bounds) {
  on_ui([bounds](GtkWebView& v) { v.apply_bounds(bounds); });
}
void GtkWebView::show() {
  on_ui([](GtkWebView& v) { gtk_widget_set_visible(GTK_WIDGET(v.view()), TRUE); });
}
void GtkWebView::hide() {
  on_ui([](GtkWebView& v) { gtk_widget_set_visible(GTK_WIDGET(v.view()), FALSE); });
}
void GtkWebView::reload() {
  on_ui([](GtkWebView& v) { webkit_web_view_reload(v.view()); });
}
void GtkWebView::focus() {
  on_ui([](GtkWebView& v) {
    if (auto* root = gtk_widget_get_root(GTK_WIDGET(v.view())); root && GTK_IS_WINDOW(root)) {
      gtk_window_present(GTK_WINDOW(root));
    }
    gtk_widget_grab_focus(GTK_WIDGET(v.view()));
  });
}

void GtkWebView::close() {
  shell_.forget(label_, this);
  on_ui([](GtkWebView& v) {
    auto* widget = GTK_WIDGET(v.view_.get());
    if (v.child_) {
      if (gtk_widget_get_parent(widget) == GTK_WIDGET(v.overlay_.get())) gtk_overlay_remove_overlay(v.overlay_.get(), widget);
    } else if (auto* root = gtk_widget_get_root(widget); root && GTK_IS_WINDOW(root)) {
      gtk_window_destroy(GTK_WINDOW(root));
    }
    v.view_.reset();
    v.overlay_.reset();
  });
}

void GtkWebView::evaluate(std::string script, EvaluateCallback done) {
  auto self = shared_from_this();
  shell_.run_on_ui([self, script = std::move(script), done = std::move(done)]() mutable {
    if (!self->view_) {
      if (done) done(std::nullopt);
      return;
    }
    auto* pending = new EvaluateCallback(std::move(done));
    webkit_web_view_evaluate_javascript(
        self->view_.get(), script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<EvaluateCallback> callback(static_cast<EvaluateCallback*>(data));
          GError* error = nullptr;
          JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
          std::optional<std::string> text;
          if (value) {
            if (jsc_value_is_string(value)) {
              GChars s(jsc_value_to_string(value));
              if (s) text = std::string(s.get());
            }
            g_object_unref(value);
          }
          g_clear_error(&error);
          if (*callback) (*callback)(std::move(text));
        },
        pending);
  });
}

double GtkWebView::scale_factor() const {
  return view_ ? gtk_widget_get_scale_factor(GTK_WIDGET(view_.get())) : 1.0;
}

DeviceRect GtkWebView::device_bounds() const {
  if (!view_) return {};
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(view_.get()));
  return {0, 0, gtk_widget_get_width(GTK_WIDGET(view_.get())) * scale,
          gtk_widget_get_height(GTK_WIDGET(view_.get())) * scale};
}

bool GtkWebView::set_cutout(const std::vector<DeviceRect>& holes) {
  if (!view_ || !QUORIN_IS_CUTOUT_VIEW(view_.get())) return false;
  const double scale = scale_factor();
  std::vector<Rect> logical;
  for (const auto& h : holes) logical.push_back({h.x / scale, h.y / scale, h.width / scale, h.height / scale});
  cutout_view_set_holes(QUORIN_CUTOUT_VIEW(view_.get()), std::move(logical));
  return true;
}

bool GtkShell::window_is_active(std::string_view label) const {
  std::shared_ptr<GtkWebView> view;
  {
    std::lock_guard lock(mutex_);
    const auto found = views_.find(std::string(label));
    if (found != views_.end()) view = found->second;
  }
  if (!view || !view->view()) return false;
  auto* root = gtk_widget_get_root(GTK_WIDGET(view->view()));
  return root && GTK_IS_WINDOW(root) && gtk_window_is_active(GTK_WINDOW(root));
}

// Schemes whose loads produce a response: their navigations are decided there, where WebKit says
// whether the load is the top-level document. The others never get that far, so they are decided
// before the load, for whichever frame asks; about:srcdoc exists only in frames. (A frame asked to
// show about:blank keeps its initial about:blank document when refused.)
bool decided_at_response(const char* uri) {
  const char* scheme = g_uri_peek_scheme(uri);  // interned, lower-case
  if (!scheme) return false;
  const std::string s(scheme);
  return s == "http" || s == "https" || s == "blob" || s == "data" || std::string_view(uri) == "about:srcdoc";
}

bool carries_user_info(const char* uri) {
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  if (!parsed) return false;
  const bool has = g_uri_get_userinfo(parsed) != nullptr;
  g_uri_unref(parsed);
  return has;
}

bool is_attachment(WebKitURIResponse* response) {
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  if (!headers) return false;
  char* disposition = nullptr;
  if (!soup_message_headers_get_content_disposition(headers, &disposition, nullptr)) return false;
  const bool attachment = disposition && g_ascii_strcasecmp(disposition, "attachment") == 0;
  g_free(disposition);
  return attachment;
}

std::string request_uri(WebKitURIRequest* request) {
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  return uri ? uri : "";
}

Ref<WebKitNetworkSession> persistent_session(const std::filesystem::path& directory) {
  const auto data = directory;
  const auto cache = directory / "cache";
  g_mkdir_with_parents(data.c_str(), 0700);
  Ref<WebKitNetworkSession> session(webkit_network_session_new(data.c_str(), cache.c_str()));
  // WebKit keeps cookies in memory unless told where to store them.
  const auto cookies = directory / "cookies.sqlite";
  webkit_cookie_manager_set_persistent_storage(webkit_network_session_get_cookie_manager(session.get()),
                                               cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  return session;
}

// ---- main window -------------------------------------------------------------------------------

struct MainWindow {
  GtkShell* shell = nullptr;
  MainWindowSettings settings;
  std::string token;
  std::shared_ptr<GtkWebView> view;
  Ref<WebKitNetworkSession> session;
  Ref<WebKitUserContentManager> content;
};

gboolean main_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                            gpointer data) {
  auto* w = static_cast<MainWindow*>(data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const auto uri = request_uri(webkit_navigation_action_get_request(action));
      // This signal does not say which frame navigates, so sub-frames must pass here. Loads that
      // never reach a response (mailto: and other handed-off schemes) and addresses with
      // credentials are decided now, for any frame.
      if (!decided_at_response(uri.c_str()) || carries_user_info(uri.c_str())) {
        if (!w->settings.navigation_hook(uri)) {
          webkit_policy_decision_ignore(decision);
          return TRUE;
        }
      }
      webkit_policy_decision_use(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      // Decided in "create", which window.open() reaches without this step.
      webkit_policy_decision_use(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      const auto uri = request_uri(webkit_response_policy_decision_get_request(response_decision));
      const bool top_level = webkit_response_policy_decision_is_main_frame_main_resource(response_decision);
      if (top_level && !w->settings.navigation_hook(uri)) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      const bool download = !webkit_response_policy_decision_is_mime_type_supported(response_decision) ||
                            is_attachment(webkit_response_policy_decision_get_response(response_decision));
      if (download) {
        if (w->settings.download_hook(uri)) {
          webkit_policy_decision_download(decision);
        } else {
          webkit_policy_decision_ignore(decision);
        }
        return TRUE;
      }
      webkit_policy_decision_use(decision);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

gboolean main_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError* error, gpointer data) {
  auto* w = static_cast<MainWindow*>(data);
  // A load the policy cancelled leaves the window where it was, without an error page.
  if (g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
      g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
    return TRUE;
  }
  // A top-level address that could not be reached never got its response decision: decide it now.
  if (failing_uri && !w->settings.navigation_hook(failing_uri)) return TRUE;
  return FALSE;
}

void on_uri_changed(WebKitWebView* view, GParamSpec*, gpointer data) {
  static_cast<GtkWebView*>(data)->set_current_url(webkit_web_view_get_uri(view));
}

// A plain window of its own for a popup on the ERP origin. A view related to the opener would
// share the opener's content manager, and with it the bridge and the call function; so the page
// is opened afresh in a view with an empty content manager and the same network session (the
// ERP sign-in carries over). The page's window.open() then returns null, as with "noopener".
// The window is not tracked and does not keep the application running.
void open_unmanaged_window(WebKitNetworkSession* session, const std::string& uri) {
  Ref<WebKitUserContentManager> content(webkit_user_content_manager_new());
  auto* popup = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session, "user-content-manager",
                                        content.get(), nullptr));
  auto* window = gtk_window_new();
  gtk_window_set_default_size(GTK_WINDOW(window), 1024, 768);
  gtk_window_set_child(GTK_WINDOW(window), popup);
  g_object_bind_property(popup, "title", window, "title", G_BINDING_DEFAULT);
  g_signal_connect(popup, "close", G_CALLBACK(+[](WebKitWebView* view, gpointer) {
                     if (auto* root = gtk_widget_get_root(GTK_WIDGET(view)); root && GTK_IS_WINDOW(root)) {
                       gtk_window_destroy(GTK_WINDOW(root));
                     }
                   }),
                   nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(popup), uri.c_str());
  gtk_window_present(GTK_WINDOW(window));
}

GtkWidget* main_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  auto* w = static_cast<MainWindow*>(data);
  const auto uri = request_uri(webkit_navigation_action_get_request(action));
  if (w->settings.new_window_hook(uri)) open_unmanaged_window(w->session.get(), uri);
  return nullptr;
}

void main_download_started(WebKitNetworkSession*, WebKitDownload* download, gpointer data) {
  auto* w = static_cast<MainWindow*>(data);
  // Every download of the session passes here, <a download> clicks included.
  if (!w->settings.download_hook(request_uri(webkit_download_get_request(download)))) webkit_download_cancel(download);
}

void reply_to_page(WebKitScriptMessageReply* reply, JSCContext* context, bool ok, const std::string& text) {
  if (ok) {
    Ref<JSCValue> value(jsc_value_new_from_json(context, text.c_str()));
    if (!value) value = Ref<JSCValue>(jsc_value_new_null(context));
    webkit_script_message_reply_return_value(reply, value.get());
  } else {
    webkit_script_message_reply_return_error_message(reply, text.c_str());
  }
}

std::string string_member(JSCValue* object, const char* name) {
  Ref<JSCValue> member(jsc_value_object_get_property(object, name));
  if (!member || !jsc_value_is_string(member.get())) return {};
  GChars text(jsc_value_to_string(member.get()));
  return text ? text.get() : "";
}

gboolean main_ipc_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                          gpointer data) {
  auto* w = static_cast<MainWindow*>(data);
  PageCall call;
  bool genuine = false;
  if (jsc_value_is_object(message)) {
    call.command = string_member(message, "command");
    genuine = string_member(message, "token") == w->token;
    Ref<JSCValue> bytes(jsc_value_object_get_property(message, "bytes"));
    call.bytes_payload = bytes && jsc_value_is_boolean(bytes.get()) && jsc_value_to_boolean(bytes.get());
    Ref<JSCValue> args(jsc_value_object_get_property(message, "args"));
    if (args && jsc_value_is_string(args.get())) {
      GChars text(jsc_value_to_string(args.get()));
      if (text) call.args_json = std::string(text.get());
    }
  }
  if (genuine) call.caller = w->view;

  webkit_script_message_reply_ref(reply);
  Ref<JSCContext> context = Ref<JSCContext>::add(jsc_value_get_context(message));
  struct Pending {
    WebKitScriptMessageReply* reply;
    Ref<JSCContext> context;
    Pending(WebKitScriptMessageReply* r, Ref<JSCContext> c) : reply(r), context(std::move(c)) {}
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;
    ~Pending() { webkit_script_message_reply_unref(reply); }
  };
  auto pending = std::make_shared<Pending>(reply, std::move(context));
  GtkShell* shell = w->shell;
  w->settings.call_handler(std::move(call), [shell, pending](bool ok, std::string text) mutable {
    // A refusal is answered while the message is still being handled; later answers come from
    // the task runtime and are queued.
    if (g_main_context_is_owner(g_main_context_default())) {
      reply_to_page(pending->reply, pending->context.get(), ok, text);
      return;
    }
    shell->run_on_ui([pending = std::move(pending), ok, text = std::move(text)] {
      reply_to_page(pending->reply, pending->context.get(), ok, text);
    });
  });
  return TRUE;
}

// ---- child views -------------------------------------------------------------------------------

struct ChildHooks {
  ChildWebViewOptions options;
};

gboolean child_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                             gpointer data) {
  auto* hooks = static_cast<ChildHooks*>(data);
  const auto allowed = [&](const std::string& uri) {
    return !hooks->options.navigation_filter || hooks->options.navigation_filter(uri);
  };
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const auto uri = request_uri(webkit_navigation_action_get_request(action));
      if ((!decided_at_response(uri.c_str()) || carries_user_info(uri.c_str())) && !allowed(uri)) {
        webkit_policy_decision_ignore(decision);
      } else {
        webkit_policy_decision_use(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_use(decision);  // refused in "create"
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      const auto uri = request_uri(webkit_response_policy_decision_get_request(response_decision));
      if (webkit_response_policy_decision_is_main_frame_main_resource(response_decision) && !allowed(uri)) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      return FALSE;  // WebKit's default: show what it can, download the rest
    }
    default:
      return FALSE;
  }
}

GtkWidget* child_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  auto* hooks = static_cast<ChildHooks*>(data);
  // The handler is asked, but no window is ever opened from a child view.
  if (hooks->options.new_window_handler) {
    (void)hooks->options.new_window_handler(request_uri(webkit_navigation_action_get_request(action)));
  }
  return nullptr;
}

void child_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* hooks = static_cast<ChildHooks*>(data);
  if (!hooks->options.page_load_handler) return;
  const char* uri = webkit_web_view_get_uri(view);
  if (event == WEBKIT_LOAD_STARTED) hooks->options.page_load_handler(PageLoadEvent::started, uri ? uri : "");
  if (event == WEBKIT_LOAD_FINISHED) hooks->options.page_load_handler(PageLoadEvent::finished, uri ? uri : "");
}

gboolean child_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer) {
  return g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
}

void GtkShell::create_child_web_view(ChildWebViewOptions options,
                                     std::function<void(std::shared_ptr<WebView>)> created) {
  run_on_ui([this, options = std::move(options), created = std::move(created)]() mutable {
    auto parent = find(options.parent_label);
    if (!parent || !parent->view() || !parent->overlay() || find(options.label)) {
      if (created) created(nullptr);
      return;
    }
    std::error_code ignored;
    std::filesystem::create_directories(options.profile_directory, ignored);
    auto session = persistent_session(options.profile_directory);
    auto* widget = GTK_WIDGET(g_object_new(QUORIN_TYPE_CUTOUT_VIEW, "network-session", session.get(), nullptr));
    auto view = std::make_shared<GtkWebView>(*this, options.label, WEBKIT_WEB_VIEW(widget), parent->overlay(), true);
    view->apply_bounds(options.bounds);
    gtk_overlay_add_overlay(parent->overlay(), widget);

    const auto start_url = options.start_url;
    auto* hooks = new ChildHooks{std::move(options)};
    g_object_set_data_full(G_OBJECT(widget), "quorin-child-hooks", hooks,
                           [](gpointer p) { delete static_cast<ChildHooks*>(p); });
    g_signal_connect(widget, "decide-policy", G_CALLBACK(child_decide_policy), hooks);
    g_signal_connect(widget, "create", G_CALLBACK(child_create), hooks);
    g_signal_connect(widget, "load-changed", G_CALLBACK(child_load_changed), hooks);
    g_signal_connect(widget, "load-failed", G_CALLBACK(child_load_failed), hooks);
    // The view object outlives the widget's signals: both are dropped together on close.
    auto* url_target = new std::weak_ptr<GtkWebView>(view);
    g_signal_connect_data(widget, "notify::uri", G_CALLBACK(+[](WebKitWebView* w, GParamSpec*, gpointer data) {
                            if (auto v = static_cast<std::weak_ptr<GtkWebView>*>(data)->lock()) {
                              v->set_current_url(webkit_web_view_get_uri(w));
                            }
                          }),
                          url_target, [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<GtkWebView>*>(data); },
                          GConnectFlags{});
    add(view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(widget), start_url.c_str());
    if (created) created(view);
  });
}

// ---- application -------------------------------------------------------------------------------

class GtkApp final : public Application {
 public:
  explicit GtkApp(const std::string& identifier)
      : app_(gtk_application_new(identifier.c_str(), G_APPLICATION_NON_UNIQUE)), shell_(queue_) {}

  Shell& shell() override { return shell_; }

  std::optional<std::string> open_main_window(MainWindowSettings settings) override {
    auto w = std::make_unique<MainWindow>();
    w->shell = &shell_;
    w->token = random_token();
    w->settings = std::move(settings);
    const auto& s = w->settings;

    w->session = persistent_session(s.browser_data_directory);
    w->content = Ref<WebKitUserContentManager>(webkit_user_content_manager_new());
    std::vector<std::string> scripts{call_function_script(w->token, s.page_origin)};
    scripts.insert(scripts.end(), s.init_scripts.begin(), s.init_scripts.end());
    for (const auto& source : scripts) {
      WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
      webkit_user_content_manager_add_script(w->content.get(), script);
      webkit_user_script_unref(script);
    }
    webkit_user_content_manager_register_script_message_handler_with_reply(w->content.get(), "quorinIpc", nullptr);
    g_signal_connect(w->content.get(), "script-message-with-reply-received::quorinIpc", G_CALLBACK(main_ipc_message),
                     w.get());

    auto* web_view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", w->session.get(),
                                             "user-content-manager", w->content.get(), nullptr));
    if (!web_view) return "the web view could not be created";
    // Every window.open() reaches the new-window hook, which alone decides; WebKit's own popup
    // blocker would drop script-opened windows before the hook saw them.
    webkit_settings_set_javascript_can_open_windows_automatically(
        webkit_web_view_get_settings(WEBKIT_WEB_VIEW(web_view)), TRUE);
    auto* window = gtk_application_window_new(app_.get());
    if (!window) return "the window could not be created";
    gtk_window_set_title(GTK_WINDOW(window), s.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), s.width, s.height);
    auto* overlay = gtk_overlay_new();
    gtk_overlay_set_child(GTK_OVERLAY(overlay), web_view);
    g_signal_connect(overlay, "get-child-position", G_CALLBACK(place_child), nullptr);
    gtk_widget_set_size_request(overlay, s.min_width, s.min_height);
    gtk_window_set_child(GTK_WINDOW(window), overlay);

    w->view = std::make_shared<GtkWebView>(shell_, s.label, WEBKIT_WEB_VIEW(web_view), GTK_OVERLAY(overlay), false);
    g_signal_connect(web_view, "decide-policy", G_CALLBACK(main_decide_policy), w.get());
    g_signal_connect(web_view, "load-failed", G_CALLBACK(main_load_failed), w.get());
    g_signal_connect(web_view, "create", G_CALLBACK(main_create), w.get());
    g_signal_connect(web_view, "notify::uri", G_CALLBACK(on_uri_changed), w->view.get());
    g_signal_connect(w->session.get(), "download-started", G_CALLBACK(main_download_started), w.get());
    g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                       auto* mw = static_cast<MainWindow*>(data);
                       mw->shell->forget(mw->view->label(), mw->view.get());
                     }),
                     w.get());
    shell_.add(w->view);
    gtk_window_present(GTK_WINDOW(window));
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(web_view), s.start_url.c_str());
    windows_.push_back(std::move(w));  // kept for the whole run: the signal handlers point into it
    return std::nullopt;
  }

  std::optional<std::string> run(std::function<std::optional<std::string>()> setup) override {
    struct Activation {
      GtkApp* self;
      std::function<std::optional<std::string>()> setup;
      std::optional<std::string> error;
      bool done = false;
    } activation{this, std::move(setup), std::nullopt};
    g_signal_connect(app_.get(), "activate", G_CALLBACK(+[](GApplication* app, gpointer data) {
                       auto* a = static_cast<Activation*>(data);
                       if (a->done) return;
                       a->done = true;
                       // Keeps the loop alive through the setup step even before a window exists.
                       g_application_hold(app);
                       a->error = a->setup();
                       g_application_release(app);
                       if (a->error) g_application_quit(app);
                     }),
                     &activation);
    g_application_run(G_APPLICATION(app_.get()), 0, nullptr);
    return activation.error;
  }

 private:
  Ref<GtkApplication> app_;
  UiQueue queue_;
  GtkShell shell_;
  std::vector<std::unique_ptr<MainWindow>> windows_;
};

}  // namespace

std::variant<std::unique_ptr<Application>, std::string> create_application(const std::string& identifier) {
  if (!gtk_init_check()) return std::string("cannot open a display");
  if (!g_application_id_is_valid(identifier.c_str())) return "invalid application identifier: " + identifier;
  return std::unique_ptr<Application>(std::make_unique<GtkApp>(identifier));
}

}  // namespace quorin::platform::gtk
