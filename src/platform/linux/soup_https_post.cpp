// The HTTPS POST on libsoup, the HTTP library the web views themselves use: GIO's proxy resolver
// and socket client (socks proxies resolve the host name themselves), glib-networking's TLS and
// the system trust store. Each request runs its own session on its own main context on the
// calling thread, so requests on different threads never share state.
#include "platform/https_post.hpp"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <utility>
#include <vector>

namespace quorin::platform {

namespace {

// --- A GProxyResolver that asks the program's ProxyResolver. ---

struct QuorinProxyDelegate {
  GObject parent;
  std::shared_ptr<ProxyResolver>* resolver;
};
struct QuorinProxyDelegateClass {
  GObjectClass parent_class;
};

GType quorin_proxy_delegate_get_type();

void quorin_proxy_delegate_finalize(GObject* object) {
  delete reinterpret_cast<QuorinProxyDelegate*>(object)->resolver;
  G_OBJECT_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(object)))->finalize(object);
}

gchar** delegate_lookup(GProxyResolver* resolver, const gchar* uri, GCancellable*, GError**) {
  auto* self = reinterpret_cast<QuorinProxyDelegate*>(resolver);
  std::vector<std::string> found;
  if (self->resolver && *self->resolver) found = (*self->resolver)->proxies_for(uri);
  // A failed lookup connects directly, as GIO's own resolvers do.
  if (found.empty()) found.emplace_back("direct://");
  auto** proxies = g_new0(gchar*, found.size() + 1);
  for (std::size_t i = 0; i < found.size(); ++i) proxies[i] = g_strdup(found[i].c_str());
  return proxies;
}

// Answered at once: requests run on a thread of their own that may block (a PAC script).
void delegate_lookup_async(GProxyResolver* resolver, const gchar* uri, GCancellable* cancellable,
                           GAsyncReadyCallback callback, gpointer data) {
  GTask* task = g_task_new(resolver, cancellable, callback, data);
  g_task_return_pointer(task, delegate_lookup(resolver, uri, cancellable, nullptr),
                        reinterpret_cast<GDestroyNotify>(g_strfreev));
  g_object_unref(task);
}

gchar** delegate_lookup_finish(GProxyResolver*, GAsyncResult* result, GError** error) {
  return static_cast<gchar**>(g_task_propagate_pointer(G_TASK(result), error));
}

void quorin_proxy_delegate_iface_init(gpointer g_iface, gpointer) {
  auto* iface = static_cast<GProxyResolverInterface*>(g_iface);
  iface->is_supported = +[](GProxyResolver*) -> gboolean { return TRUE; };
  iface->lookup = delegate_lookup;
  iface->lookup_async = delegate_lookup_async;
  iface->lookup_finish = delegate_lookup_finish;
}

// Registered once, by whichever thread asks first (a C++ static rather than GLib's once-guard).
GType quorin_proxy_delegate_get_type() {
  static const GType type = [] {
    const GTypeInfo info = {
        .class_size = sizeof(QuorinProxyDelegateClass),
        .base_init = nullptr,
        .base_finalize = nullptr,
        .class_init = +[](gpointer klass,
                          gpointer) { G_OBJECT_CLASS(klass)->finalize = quorin_proxy_delegate_finalize; },
        .class_finalize = nullptr,
        .class_data = nullptr,
        .instance_size = sizeof(QuorinProxyDelegate),
        .n_preallocs = 0,
        .instance_init = +[](GTypeInstance* self,
                             gpointer) { reinterpret_cast<QuorinProxyDelegate*>(self)->resolver = nullptr; },
        .value_table = nullptr,
    };
    const GType registered =
        g_type_register_static(G_TYPE_OBJECT, "QuorinProxyDelegate", &info, GTypeFlags(0));
    const GInterfaceInfo resolver = {quorin_proxy_delegate_iface_init, nullptr, nullptr};
    g_type_add_interface_static(registered, G_TYPE_PROXY_RESOLVER, &resolver);
    return registered;
  }();
  return type;
}

GProxyResolver* new_proxy_delegate(std::shared_ptr<ProxyResolver> resolver) {
  auto* self = static_cast<QuorinProxyDelegate*>(g_object_new(quorin_proxy_delegate_get_type(), nullptr));
  self->resolver = new std::shared_ptr<ProxyResolver>(std::move(resolver));
  return G_PROXY_RESOLVER(self);
}

// --- One exchange. ---

template <class T>
struct Unref {
  void operator()(T* p) const { g_object_unref(p); }
};
template <class T>
using Owned = std::unique_ptr<T, Unref<T>>;

// Runs `context` until `done`.
void run_until(GMainContext* context, const bool& done) {
  while (!done) g_main_context_iteration(context, TRUE);
}

class SoupPoster final : public HttpsPoster {
 public:
  SoupPoster(HttpsPostOptions options, GTlsDatabase* trust) : options_(std::move(options)), trust_(trust) {}

  HttpsResponse post(std::string_view content_type, const std::string& body) override {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    HttpsResponse response = exchange(context, content_type, body);
    // Let what the aborted session left queued finish before the context goes.
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return response;
  }

 private:
  HttpsResponse exchange(GMainContext* context, std::string_view content_type, const std::string& body) {
    HttpsResponse response;
    Owned<GProxyResolver> proxies(new_proxy_delegate(options_.proxies));
    Owned<SoupSession> session(SOUP_SESSION(g_object_new(SOUP_TYPE_SESSION, "proxy-resolver", proxies.get(),
                                                         "timeout", 0u, "idle-timeout", 0u, nullptr)));
    if (trust_) soup_session_set_tls_database(session.get(), trust_.get());
    // The request as written: no content coding asked for, no cookie jar, no credentials.
    soup_session_remove_feature_by_type(session.get(), SOUP_TYPE_CONTENT_DECODER);
    Owned<SoupMessage> message(soup_message_new(SOUP_METHOD_POST, options_.url.c_str()));
    if (!message) return response;
    soup_message_add_flags(message.get(), SOUP_MESSAGE_NO_REDIRECT);
    GBytes* bytes = g_bytes_new(body.data(), body.size());
    const std::string type(content_type);
    soup_message_set_request_body_from_bytes(message.get(), type.c_str(), bytes);
    g_bytes_unref(bytes);

    // The one limit for the whole exchange.
    Owned<GCancellable> cancellable(g_cancellable_new());
    // Nothing older than TLS 1.2, whatever the TLS library would still accept: the connection is
    // dropped before the request is written.
    g_signal_connect(
        message.get(), "network-event",
        G_CALLBACK(+[](SoupMessage*, GSocketClientEvent event, GIOStream* connection, gpointer c) {
          if (event != G_SOCKET_CLIENT_TLS_HANDSHAKED || !G_IS_TLS_CONNECTION(connection)) return;
          const auto version = g_tls_connection_get_protocol_version(G_TLS_CONNECTION(connection));
          if (version != G_TLS_PROTOCOL_VERSION_TLS_1_2 && version != G_TLS_PROTOCOL_VERSION_TLS_1_3)
            g_cancellable_cancel(static_cast<GCancellable*>(c));
        }),
        cancellable.get());
    GSource* deadline = g_timeout_source_new(static_cast<guint>(options_.timeout.count()));
    g_source_set_callback(
        deadline,
        +[](gpointer c) -> gboolean {
          g_cancellable_cancel(static_cast<GCancellable*>(c));
          return G_SOURCE_REMOVE;
        },
        g_object_ref(cancellable.get()), g_object_unref);
    g_source_attach(deadline, context);

    struct Step {
      bool done = false;
      GInputStream* stream = nullptr;
      gssize read = -1;
    } step;
    soup_session_send_async(
        session.get(), message.get(), G_PRIORITY_DEFAULT, cancellable.get(),
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          auto* s = static_cast<Step*>(data);
          s->stream = soup_session_send_finish(SOUP_SESSION(source), result, nullptr);
          s->done = true;
        },
        &step);
    run_until(context, step.done);
    Owned<GInputStream> stream(step.stream);
    const auto finish = [&] {
      g_source_destroy(deadline);
      g_source_unref(deadline);
      g_cancellable_cancel(cancellable.get());
      soup_session_abort(session.get());
    };
    if (!stream) {
      finish();
      return response;
    }
    response.status = soup_message_get_status(message.get());
    response.stage = HttpsResponse::Stage::body_failed;
    if (response.status < 200 || response.status > 299) {
      finish();
      return response;
    }
    std::string received;
    char buffer[16384];
    for (;;) {
      step = {};
      g_input_stream_read_async(
          stream.get(), buffer, sizeof buffer, G_PRIORITY_DEFAULT, cancellable.get(),
          +[](GObject* source, GAsyncResult* result, gpointer data) {
            auto* s = static_cast<Step*>(data);
            s->read = g_input_stream_read_finish(G_INPUT_STREAM(source), result, nullptr);
            s->done = true;
          },
          &step);
      run_until(context, step.done);
      if (step.read < 0) break;
      if (step.read == 0) {
        response.stage = HttpsResponse::Stage::complete;
        response.body = std::move(received);
        break;
      }
      if (received.size() + static_cast<std::size_t>(step.read) > options_.body_limit) break;
      received.append(buffer, static_cast<std::size_t>(step.read));
    }
    finish();
    return response;
  }

  HttpsPostOptions options_;
  Owned<GTlsDatabase> trust_;
};

}  // namespace

std::variant<std::unique_ptr<HttpsPoster>, std::string> create_https_poster(HttpsPostOptions options) {
  GUri* uri = g_uri_parse(options.url.c_str(), G_URI_FLAGS_NONE, nullptr);
  const bool https = uri && g_strcmp0(g_uri_get_scheme(uri), "https") == 0;
  if (uri) g_uri_unref(uri);
  if (!https) return std::string("not an https URL: ") + options.url;
  GTlsDatabase* trust = nullptr;
  if (!options.ca_file.empty()) {
    GError* error = nullptr;
    trust = g_tls_file_database_new(options.ca_file.c_str(), &error);
    if (!trust) {
      std::string text = std::string("cannot read the CA file: ") + (error ? error->message : "");
      g_clear_error(&error);
      return text;
    }
  }
  return std::unique_ptr<HttpsPoster>(new SoupPoster(std::move(options), trust));
}

}  // namespace quorin::platform
