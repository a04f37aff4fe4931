// Calls from pages: loading the web-process extension that defines the call function, and the
// view's handler that receives each call and sends back its answer.
#include "platform/gtk/page_calls.hpp"

#include "platform/gtk/barrier.hpp"
#include "platform/gtk/gobject_ref.hpp"
#include "platform/gtk/main_window.hpp"

#include <simdjson.h>

#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

namespace quorin::platform::gtk {

namespace {

constexpr char call_message[] = "quorin-call";
// The outcome is the reply's name; its parameter is the text (a JSON value, or the error message).
constexpr char reply_message[] = "quorin-reply";
constexpr char error_message[] = "quorin-error";
constexpr char module_name[] = "libquorin-web-process.so";

// Where the module lives: beside the executable in the build tree, under the library directory
// once installed.
std::optional<std::filesystem::path> extension_directory() {
  std::error_code error;
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  const auto bin = executable.parent_path();
  for (const auto& candidate : {bin / "web-process", bin / QUORIN_WEB_PROCESS_DIR_FROM_BIN}) {
    if (std::filesystem::is_regular_file(candidate / module_name, error)) return candidate.lexically_normal();
  }
  return std::nullopt;
}

// The page reads answers as UTF-8 JSON text. Checked with a vectorised validator: results run to
// 12 MiB, which the byte-wise one takes tens of milliseconds over.
std::string utf8(std::string text) {
  if (simdjson::validate_utf8(text.data(), text.size())) return text;
  GChars valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
  return valid.get();
}

// The answer's text as the message's bytes, terminating NUL included, without a copy: a string
// parameter would be validated and copied again on the way out.
GVariant* text_bytes(std::string text) {
  auto* held = new std::string(std::move(text));
  return g_variant_new_from_data(G_VARIANT_TYPE_BYTESTRING, held->c_str(), held->size() + 1, TRUE,
                                 [](gpointer data) { delete static_cast<std::string*>(data); }, held);
}

struct Receiver {
  MainWindow* window;
  std::shared_ptr<GtkWebView> caller;
};

gboolean call_received(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
  if (g_strcmp0(webkit_user_message_get_name(message), call_message) != 0) return FALSE;
  auto* receiver = static_cast<Receiver*>(data);
  GVariant* parameters = webkit_user_message_get_parameters(message);
  PageCall call;
  // The arguments' JSON text comes as bytes (see the module's send_call).
  if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(smayb)"))) {
    const char* command = nullptr;
    GVariant* args = nullptr;
    gboolean bytes = FALSE;
    g_variant_get(parameters, "(&sm@ayb)", &command, &args, &bytes);
    call.command = command;
    if (args) {
      gsize size = 0;
      const auto* data = static_cast<const char*>(g_variant_get_fixed_array(args, &size, 1));
      call.args_json = std::string(data, size);
      g_variant_unref(args);
    }
    call.bytes_payload = bytes;
  }
  call.caller = receiver->caller;

  // Answered once, on the UI thread, whichever thread settles the call.
  // WebKit's objects are let go on the UI thread only: a call the task runtime drops unanswered
  // (its page died, its command failed to settle) hands its message there first.
  auto pending = std::shared_ptr<WebKitUserMessage>(WEBKIT_USER_MESSAGE(g_object_ref(message)), [](WebKitUserMessage* m) {
    if (on_ui_thread()) {
      g_object_unref(m);
      return;
    }
    g_idle_add(
        [](gpointer held) -> gboolean {
          g_object_unref(held);
          return G_SOURCE_REMOVE;
        },
        m);
  });
  GtkShell* shell = receiver->window->shell;
  auto answer = [shell, pending](bool ok, std::string text) mutable {
    auto send = [pending, ok, text = utf8(std::move(text))]() mutable {
      webkit_user_message_send_reply(
          pending.get(), webkit_user_message_new(ok ? reply_message : error_message, text_bytes(std::move(text))));
    };
    if (on_ui_thread()) {
      send();
    } else {
      shell->run_on_ui(std::move(send));
    }
  };
  // A handler that throws leaves the call unanswered rather than the process ended.
  barrier("page call", [&] { receiver->window->settings.call_handler(std::move(call), std::move(answer)); });
  return TRUE;
}

}  // namespace

std::optional<std::string> load_page_call_extension(const std::string& origin) {
  static bool loaded = false;
  if (loaded) return std::nullopt;
  const auto directory = extension_directory();
  if (!directory) return std::string("the page-call module ") + module_name + " was not found";
  struct Setup {
    std::string directory, origin;
  };
  auto* setup = new Setup{directory->string(), origin};  // lives as long as the process
  g_signal_connect(webkit_web_context_get_default(), "initialize-web-process-extensions",
                   G_CALLBACK(+[](WebKitWebContext* context, gpointer data) {
                     auto* s = static_cast<Setup*>(data);
                     webkit_web_context_set_web_process_extensions_directory(context, s->directory.c_str());
                     webkit_web_context_set_web_process_extensions_initialization_user_data(
                         context, g_variant_new_string(s->origin.c_str()));
                   }),
                   setup);
  loaded = true;
  return std::nullopt;
}

void receive_page_calls(WebKitWebView* view, MainWindow* window, std::shared_ptr<GtkWebView> caller) {
  g_signal_connect_data(view, "user-message-received", G_CALLBACK(call_received),
                        new Receiver{window, std::move(caller)},
                        [](gpointer data, GClosure*) { delete static_cast<Receiver*>(data); }, GConnectFlags{});
}

}  // namespace quorin::platform::gtk
