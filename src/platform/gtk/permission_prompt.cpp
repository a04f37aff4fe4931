/*
 * Settles permission requests from kept answers, or asks the user in a bar over the window. A
 * request enters through the view's signal into that view's Prompt, which answers it from the
 * PermissionStore or queues it; a click on the bar records the answer, settles the request and
 * moves on to the next. Apart from this, the store of the most recently connected view is shared
 * through a static pointer, from which a web context is given its notification answers when it
 * asks for them.
 */
#include "platform/gtk/permission_prompt.hpp"

#include "platform/gtk/gobject_ref.hpp"
#include "platform/gtk/permission_store.hpp"

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quorin::platform::gtk {

namespace {

constexpr char store_file_name[] = "site-permissions";
constexpr char prompt_key[] = "quorin-permission-prompt";
constexpr char bar_css[] =
    ".quorin-permission-bar { background: #fff8e1; border-bottom: 1px solid #d4a72c; padding: 6px 12px; }";

// The origin is the key for kept answers, while the host is only shown in the question. Only a
// media request can carry two permissions, microphone and camera, and one click answers both.
struct Request {
  Ref<WebKitPermissionRequest> request;
  std::string origin;
  std::string host;
  std::vector<SitePermission> permissions;
};

std::string question(const Request& r) {
  const bool microphone = std::find(r.permissions.begin(), r.permissions.end(), SitePermission::microphone) !=
                          r.permissions.end();
  const bool camera =
      std::find(r.permissions.begin(), r.permissions.end(), SitePermission::camera) != r.permissions.end();
  // Only microphone, camera and notification requests reach the queue, so with neither device this
  // must be a notification.
  if (!microphone && !camera) return r.host + " 想要向你显示通知。";
  const char* device = microphone && camera ? "麦克风和摄像头" : microphone ? "麦克风" : "摄像头";
  return r.host + " 想要使用你的" + device + "。";
}

// The pending requests of one view, asked one at a time.
class Prompt {
 public:
  Prompt(GtkOverlay* overlay, std::shared_ptr<PermissionStore> store)
      : overlay_(Ref<GtkOverlay>::add(overlay)), store_(std::move(store)) {}
  Prompt(const Prompt&) = delete;
  Prompt& operator=(const Prompt&) = delete;
  // The bar goes first because its buttons hold a plain pointer to this object. Requests still
  // waiting are then denied, so none is dropped without an answer.
  ~Prompt() {
    close_bar();
    for (auto& r : queue_) webkit_permission_request_deny(r.request.get());
  }

  // TRUE means the request was settled here or queued for the user; FALSE leaves it to WebKit's
  // default handling.
  gboolean handle(WebKitWebView* view, WebKitPermissionRequest* request) {
    Request r{Ref<WebKitPermissionRequest>::add(request), {}, {}, {}};
    if (!site_of(view, r)) return FALSE;
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
      auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
      if (webkit_user_media_permission_is_for_display_device(media)) return FALSE;  // screen sharing: denied
      if (webkit_user_media_permission_is_for_audio_device(media))
        r.permissions.push_back(SitePermission::microphone);
      if (webkit_user_media_permission_is_for_video_device(media))
        r.permissions.push_back(SitePermission::camera);
    } else if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) {
      r.permissions.push_back(SitePermission::notifications);
    } else if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
      // Device names, for a site the user let use a microphone or a camera.
      const bool known = store_->answer(r.origin, SitePermission::microphone).value_or(false) ||
                         store_->answer(r.origin, SitePermission::camera).value_or(false);
      // This kind never raises a prompt: a site with no kept answer counts as refused, and one
      // allowed device is enough.
      known ? webkit_permission_request_allow(request) : webkit_permission_request_deny(request);
      return TRUE;
    }
    // Other kinds of request end here. Without this check an empty list would pass through
    // answer_from_store's loop untouched and be allowed.
    if (r.permissions.empty()) return FALSE;
    if (answer_from_store(r)) return TRUE;
    queue_.push_back(std::move(r));
    // While a bar is up the new request only waits its turn; answer() gets to it through
    // show_next().
    if (!bar_) show_next();
    return TRUE;
  }

 private:
  // The site is that of the view's current address, so a request made by an embedded frame is
  // asked and kept under the page's own origin. Returns false when there is no address, or when
  // its origin has no text form or no host.
  static bool site_of(WebKitWebView* view, Request& r) {
    const char* uri = webkit_web_view_get_uri(view);
    if (!uri) return false;
    auto* origin = webkit_security_origin_new_for_uri(uri);
    if (!origin) return false;
    GChars text(webkit_security_origin_to_string(origin));
    const char* host = webkit_security_origin_get_host(origin);
    if (text && host && *host) {
      r.origin = text.get();
      r.host = host;
    }
    // The host pointer belongs to the origin object, so both strings are copied before it is
    // released.
    webkit_security_origin_unref(origin);
    return !r.origin.empty();
  }

  // A request whose every permission has an answer is settled without asking; one block is enough
  // to refuse it.
  bool answer_from_store(const Request& r) const {
    bool allowed = true;
    for (auto permission : r.permissions) {
      const auto known = store_->answer(r.origin, permission);
      // One missing answer means asking, even if another permission is already blocked. With
      // microphone blocked and camera unknown the user is asked; with microphone allowed and
      // camera blocked the request is denied at once.
      if (!known) return false;
      allowed = allowed && *known;
    }
    allowed ? webkit_permission_request_allow(r.request.get())
            : webkit_permission_request_deny(r.request.get());
    return true;
  }

  // Requests at the front that an earlier click has meanwhile answered are settled without a bar:
  // if a site queued two notification requests, the answer to the first also settles the second.
  void show_next() {
    while (!queue_.empty() && answer_from_store(queue_.front())) queue_.pop_front();
    if (queue_.empty()) return;
    // The style applies to the whole display, so it is added once and shared by the bars of all
    // prompts.
    static GtkCssProvider* provider = [] {
      auto* p = gtk_css_provider_new();
      gtk_css_provider_load_from_data(p, bar_css, -1);
      gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(p),
                                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
      return p;
    }();
    (void)provider;

    bar_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_widget_add_css_class(bar_, "quorin-permission-bar");
    gtk_widget_set_valign(bar_, GTK_ALIGN_START);
    gtk_widget_set_halign(bar_, GTK_ALIGN_FILL);
    gtk_widget_set_size_request(bar_, -1, 44);
    auto* label = gtk_label_new(question(queue_.front()).c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
    gtk_widget_set_hexpand(label, TRUE);
    gtk_box_append(GTK_BOX(bar_), label);
    for (const auto& [text, allowed] : {std::pair{"阻止", false}, std::pair{"允许", true}}) {
      auto* button = gtk_button_new_with_label(text);
      gtk_widget_set_size_request(button, 80, 32);
      gtk_widget_set_valign(button, GTK_ALIGN_CENTER);
      // Blocking is stored as 0, which is a null pointer, so the click handler's comparison with
      // nullptr gives false for it and true for allowing.
      g_object_set_data(G_OBJECT(button), "quorin-allow", GINT_TO_POINTER(allowed ? 1 : 0));
      g_signal_connect(
          button, "clicked", G_CALLBACK(+[](GtkButton* b, gpointer self) {
            static_cast<Prompt*>(self)->answer(g_object_get_data(G_OBJECT(b), "quorin-allow") != nullptr);
          }),
          this);
      gtk_box_append(GTK_BOX(bar_), button);
    }
    gtk_overlay_add_overlay(overlay_.get(), bar_);
  }

  // The front of the queue is the request the bar asks about, since new ones are added only at the
  // back. The answer is remembered before show_next() runs, because that looks it up for the
  // requests still waiting. A failed write is ignored: the user's choice still settles this
  // request.
  void answer(bool allowed) {
    if (queue_.empty()) return;
    auto r = std::move(queue_.front());
    queue_.pop_front();
    for (auto permission : r.permissions) (void)store_->remember(r.origin, permission, allowed);
    allowed ? webkit_permission_request_allow(r.request.get())
            : webkit_permission_request_deny(r.request.get());
    close_bar();
    show_next();
  }

  void close_bar() {
    if (bar_ && gtk_widget_get_parent(bar_) == GTK_WIDGET(overlay_.get())) {
      gtk_overlay_remove_overlay(overlay_.get(), bar_);
    }
    // handle() takes a null bar_ as the sign that it may show the next question itself.
    bar_ = nullptr;
  }

  Ref<GtkOverlay> overlay_;
  std::shared_ptr<PermissionStore> store_;
  std::deque<Request> queue_;
  GtkWidget* bar_ = nullptr;
};

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data) {
  return static_cast<Prompt*>(data)->handle(view, request);
}

// Pages read Notification.permission without asking (WhatsApp decides from it whether to notify at
// all), so every new web process starts with the kept answers of the latest child view's profile.
// WebKit keeps these per web context, which all views share; one WhatsApp view exists at a time.
std::shared_ptr<PermissionStore>& notification_store() {
  static std::shared_ptr<PermissionStore> store;
  return store;
}

// With no store yet both lists stay empty. The origins and the lists remain owned here and are
// freed after the call.
void initialize_notification_permissions(WebKitWebContext* context, gpointer) {
  GList* allowed = nullptr;
  GList* blocked = nullptr;
  const auto store = notification_store();
  for (const auto& [origin, allow] :
       store ? store->answers(SitePermission::notifications) : std::vector<std::pair<std::string, bool>>{}) {
    if (auto* security_origin = webkit_security_origin_new_for_uri(origin.c_str())) {
      (allow ? allowed : blocked) = g_list_prepend(allow ? allowed : blocked, security_origin);
    }
  }
  webkit_web_context_initialize_notification_permissions(context, allowed, blocked);
  g_list_free_full(allowed, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
  g_list_free_full(blocked, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
}

}  // namespace

void connect_permission_prompt(WebKitWebView* view, GtkOverlay* overlay,
                               const std::filesystem::path& profile_directory) {
  auto store = std::make_shared<PermissionStore>(profile_directory / store_file_name);
  notification_store() = store;
  auto* prompt = new Prompt(overlay, std::move(store));
  // The view owns the prompt from here on. Connecting the same view twice would replace this entry
  // and delete the first prompt while its signal handler was still attached.
  g_object_set_data_full(G_OBJECT(view), prompt_key, prompt,
                         [](gpointer p) { delete static_cast<Prompt*>(p); });
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), prompt);

  static WebKitWebContext* initialized = nullptr;
  // Views normally share one context, so the handler is attached for the first of them and skipped
  // for later ones on that context.
  if (auto* context = webkit_web_view_get_context(view); context != initialized) {
    initialized = context;
    g_signal_connect(context, "initialize-notification-permissions",
                     G_CALLBACK(initialize_notification_permissions), nullptr);
  }
}

}  // namespace quorin::platform::gtk
