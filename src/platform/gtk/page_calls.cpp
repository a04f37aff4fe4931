// Calls from pages: the call function script, and the message handler that receives and answers calls.
#include "platform/gtk/page_calls.hpp"

#include "platform/gtk/gobject_ref.hpp"
#include "platform/gtk/main_window.hpp"

#include <algorithm>
#include <memory>
#include <random>
#include <utility>

namespace quorin::platform::gtk {

std::string random_token() {
  std::random_device device;
  static constexpr char hex[] = "0123456789abcdef";
  std::string token;
  for (int i = 0; i < 32; ++i) token += hex[device() & 0xf];
  return token;
}

namespace {

std::string js_string(const std::string& text) {
  // Only ever called with hex tokens and serialised origins, which need no escaping beyond quotes.
  return "\"" + text + "\"";
}

}  // namespace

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
         "  const post = handler.postMessage, apply = Reflect.apply, stringify = JSON.stringify, parse = JSON.parse;\n"
         "  const then = Promise.prototype.then, rejected = Promise.reject.bind(Promise);\n"
         "  const isView = ArrayBuffer.isView, Bytes = ArrayBuffer, text = String, Failure = Error;\n"
         // WebKit rejects with an Error carrying the message; the page gets the message itself.
         "  const unwrap = (e) => { throw (e instanceof Failure ? e.message : e); };\n"
         // A result arrives as its JSON text, or as the value itself in a one-element array.
         "  const value = (answer) => {\n"
         "    if (typeof answer !== 'string') return answer[0];\n"
         "    try { return parse(answer); } catch (e) { return null; }\n"
         "  };\n"
         "  const invoke = (command, args) => {\n"
         "    let message;\n"
         "    try {\n"
         "      const bytes = args instanceof Bytes || isView(args);\n"
         "      const json = bytes || args === undefined ? null : stringify(args);\n"
         "      message = { token, command: text(command), args: json === undefined ? null : json, bytes };\n"
         "    } catch (e) {\n"
         "      return rejected(text(e && e.message !== undefined ? e.message : e));\n"
         "    }\n"
         "    return apply(then, apply(post, handler, [message]), [value, unwrap]);\n"
         "  };\n"
         "  Object.defineProperty(window, '__QUORIN_IPC__', {\n"
         "    value: Object.freeze({ invoke }), writable: false, enumerable: false, configurable: false });\n"
         "})(" +
         js_string(token) + ", " + js_string(origin) + ");";
}

namespace {

// A value built here crosses to the page object by object, so a result of many small objects (a
// snapshot's entries) is far cheaper sent as text for the page to parse; one made of a few large
// strings (media) crosses faster as the value. The first 64 KiB tell them apart.
bool send_as_text(const std::string& text) {
  constexpr std::size_t sample = 64 * 1024;
  if (text.size() <= sample) return true;
  const auto end = text.begin() + sample;
  const auto containers = std::count(text.begin(), end, '{') + std::count(text.begin(), end, '[');
  return containers >= 64;
}

void reply_to_page(WebKitScriptMessageReply* reply, JSCContext* context, bool ok, const std::string& text) {
  if (ok) {
    Ref<JSCValue> value;
    if (send_as_text(text)) {
      value = Ref<JSCValue>(jsc_value_new_string(context, text.c_str()));
    } else {
      Ref<JSCValue> parsed(jsc_value_new_from_json(context, text.c_str()));
      if (!parsed) parsed = Ref<JSCValue>(jsc_value_new_null(context));
      value = Ref<JSCValue>(jsc_value_new_array(context, JSC_TYPE_VALUE, parsed.get(), G_TYPE_NONE));
    }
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
    // WebKit's objects are let go on the UI thread only: a reply the task runtime drops unanswered
    // (its page died, its command failed to settle) is handed there first.
    ~Pending() {
      if (g_main_context_is_owner(g_main_context_default())) {
        webkit_script_message_reply_unref(reply);
        return;
      }
      auto* held = new Pending(reply, std::move(context));
      reply = nullptr;
      g_idle_add(
          [](gpointer p) -> gboolean {
            delete static_cast<Pending*>(p);
            return G_SOURCE_REMOVE;
          },
          held);
    }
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

}  // namespace

void receive_page_calls(WebKitUserContentManager* content, MainWindow* window) {
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "quorinIpc", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::quorinIpc", G_CALLBACK(main_ipc_message), window);
}

}  // namespace quorin::platform::gtk
