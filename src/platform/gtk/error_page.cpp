/*
 * Replaces a failed top-level load with a local page and retries the address later. A failure
 * signal records the reason and address in a per-view state and queues a load of the error URI;
 * the scheme handler then builds the HTML from that state, and the commit signal turns "expected"
 * into "showing". A retry, asked for by a caller or by the network monitor, acts only while the
 * page is showing.
 */
#include "platform/gtk/error_page.hpp"

#include "platform/gtk/barrier.hpp"
#include "platform/gtk/error_page_html.hpp"

#include <gio/gio.h>

#include <memory>
#include <optional>
#include <utility>

namespace quorin::platform::gtk {

namespace {

constexpr char state_key[] = "quorin-error-page";

// One per connected view, owned by the view's object data and freed with it; the pointer back to
// the view therefore holds no reference.
struct ErrorPageState {
  WebKitWebView* view = nullptr;
  std::function<void(const std::string&)> log;
  LoadFailure failure = LoadFailure::other;
  std::string address;    // the load that failed
  // Set when a failure is recorded and cleared by the next commit, whichever page that is.
  bool expected = false;  // the shell is loading the error page
  bool showing = false;   // the error page is the committed document
  gulong network_handler = 0;
};

// Null for a null view and for one that never went through connect_error_page, so callers check
// it.
ErrorPageState* state_of(WebKitWebView* view) {
  return view ? static_cast<ErrorPageState*>(g_object_get_data(G_OBJECT(view), state_key)) : nullptr;
}

// Only failures to reach the server get the page; the rest keep the engine's handling.
std::optional<LoadFailure> classify(const GError* error) {
  if (!error) return std::nullopt;
  if (error->domain == G_RESOLVER_ERROR) return LoadFailure::name_not_resolved;
  if (error->domain == G_TLS_ERROR) return LoadFailure::tls;
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_CONNECTION_REFUSED:
        return LoadFailure::connection_refused;
      case G_IO_ERROR_CONNECTION_CLOSED:  // also G_IO_ERROR_BROKEN_PIPE
      case G_IO_ERROR_PARTIAL_INPUT:      // the connection ended before the answer
        return LoadFailure::connection_reset;
      case G_IO_ERROR_TIMED_OUT:
        return LoadFailure::timed_out;
      case G_IO_ERROR_NETWORK_UNREACHABLE:
      case G_IO_ERROR_HOST_UNREACHABLE:
        return LoadFailure::no_network;
      // A cancelled load was stopped or replaced, not unreachable, so it must not bring up the
      // page.
      case G_IO_ERROR_CANCELLED:
        return std::nullopt;
      default:
        return LoadFailure::other;
    }
  }
  // Other codes of this domain, such as a cancelled load or an unknown protocol, fall through to
  // the engine's handling.
  if (error->domain == WEBKIT_NETWORK_ERROR &&
      (error->code == WEBKIT_NETWORK_ERROR_FAILED || error->code == WEBKIT_NETWORK_ERROR_TRANSPORT))
    return LoadFailure::other;
  return std::nullopt;
}

void show_error_page(ErrorPageState& s, LoadFailure failure, const char* address) {
  s.failure = failure;
  s.address = address ? address : "";
  s.expected = true;
  if (s.log) s.log("main view: cannot load " + s.address + ": " + load_failure_text(failure));
  // From the loop: a load started while the failed one is still being torn down is dropped.
  g_idle_add_once(
      [](gpointer data) {
        auto* view = static_cast<WebKitWebView*>(data);
        // If another page commits before the idle callback runs, "expected" is already false and
        // the error page is not loaded over it. The reference taken for the callback keeps the
        // view alive until then and is dropped on both paths.
        if (auto* state = state_of(view); state && state->expected)
          webkit_web_view_load_uri(view, error_page_uri);
        g_object_unref(view);
      },
      g_object_ref(s.view));
}

gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
  return barrier(
      "error page",
      [&]() -> gboolean {
        auto* s = state_of(view);
        const auto failure = classify(error);
        // A failure of the error page itself is left to the engine; handling it here would record
        // the error URI as the address to retry and could loop.
        if (!s || !failure || g_strcmp0(uri, error_page_uri) == 0) return FALSE;
        show_error_page(*s, *failure, uri);
        return TRUE;
      },
      FALSE);
}

// No exception is offered: the page says the connection was stopped, and that is all.
gboolean on_tls_failed(WebKitWebView* view, gchar* uri, GTlsCertificate*, GTlsCertificateFlags, gpointer) {
  return barrier(
      "error page",
      [&]() -> gboolean {
        auto* s = state_of(view);
        if (!s) return FALSE;
        show_error_page(*s, LoadFailure::tls, uri);
        return TRUE;
      },
      FALSE);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* s = state_of(view);
  if (!s) return;
  // Only a commit changes "showing": during a retry it stays true until the new document replaces
  // the page, and a retry that fails again goes through on_load_failed like any first load.
  s->showing = g_strcmp0(webkit_web_view_get_uri(view), error_page_uri) == 0;
  s->expected = false;
}

void on_network_changed(GNetworkMonitor*, gboolean available, gpointer data) {
  barrier("network change", [&] {
    // The signal can also arrive while a normal page is up; retry_failed_load then does nothing.
    if (available) retry_failed_load(static_cast<ErrorPageState*>(data)->view);
  });
}

void serve_error_page(WebKitURISchemeRequest* request, gpointer) {
  auto* s = state_of(webkit_uri_scheme_request_get_web_view(request));
  // "expected" admits the load the shell queued, "showing" admits a reload of the page already up.
  // Any other request gets an error, since there is no current failure to describe.
  if (!s || (!s->expected && !s->showing)) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no error to show");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // On the heap because the GBytes borrows the string's buffer without copying, and the stream may
  // be read after this function returns. The free function deletes the string when the last
  // reference to the bytes goes.
  auto* html = new std::string(error_page_html(s->failure, s->address));
  GBytes* bytes = g_bytes_new_with_free_func(
      html->data(), html->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, html);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(g_bytes_get_size(bytes)),
                                   "text/html");
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

void connect_error_page(WebKitWebView* view, std::function<void(const std::string&)> log) {
  // The scheme is registered once per process, on the context of the first view connected, so
  // later views must share that context to be served the page.
  static bool registered = false;
  if (!registered) {
    registered = true;
    webkit_web_context_register_uri_scheme(webkit_web_view_get_context(view), "quorin-error",
                                           serve_error_page, nullptr, nullptr);
  }
  auto* s = new ErrorPageState;
  s->view = view;
  s->log = std::move(log);
  // The monitor outlives the views and its handler holds a bare pointer to the state, so the
  // destroy function below disconnects it before deleting the state.
  s->network_handler =
      g_signal_connect(g_network_monitor_get_default(), "network-changed", G_CALLBACK(on_network_changed), s);
  g_object_set_data_full(G_OBJECT(view), state_key, s, [](gpointer p) {
    auto* state = static_cast<ErrorPageState*>(p);
    g_signal_handler_disconnect(g_network_monitor_get_default(), state->network_handler);
    delete state;
  });
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), nullptr);
  g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_failed), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
}

bool is_expected_error_page(WebKitWebView* view, const std::string& uri) {
  const auto* s = state_of(view);
  return s && s->expected && uri == error_page_uri;
}

bool retry_failed_load(WebKitWebView* view) {
  auto* s = state_of(view);
  if (!s || !s->showing || s->address.empty()) return false;
  // Run as a script in the error page, not as a new load, so that the address takes over the
  // page's history entry. True means the script was handed over, not that the load succeeded.
  const auto script = error_page_retry_script(s->address);
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  return true;
}

}  // namespace quorin::platform::gtk
