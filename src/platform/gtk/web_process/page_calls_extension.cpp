// Runs inside WebKit's web processes. Gives the top frame of each page on the allowed origin its
// call function, `window.__QUORIN_IPC__.invoke(command, args)`, which sends the call as a message
// to the page's own view. The view, not anything the page says, is then the caller: a pop-up
// that shares its opener's scripts still calls as itself, and frames get no function of their own.
//
// Plain C API only (no C++ exceptions can cross it); the module is loaded with
// webkit_web_context_set_web_process_extensions_directory().
#include "platform/gtk/web_process/text_hand_off.hpp"

#include <webkit/webkit-web-process-extension.h>

#include <string.h>

namespace {

char* allowed_origin = nullptr;

// The page's side of invoke: the arguments are checked and turned into a message here; the
// promise is settled by the view's reply.
constexpr char install_script[] = R"js(
((send) => {
  'use strict';
  const stringify = JSON.stringify, text = String, isView = ArrayBuffer.isView, Bytes = ArrayBuffer;
  const Promised = Promise, rejected = Promise.reject.bind(Promise);
  const invoke = (command, args) => {
    let json, bytes;
    try {
      bytes = args instanceof Bytes || isView(args);
      json = bytes || args === undefined ? null : stringify(args);
      if (json === undefined) json = null;
      command = text(command);
    } catch (e) {
      return rejected(text(e && e.message !== undefined ? e.message : e));
    }
    return new Promised((resolve, reject) => send(command, json, bytes, resolve, reject));
  };
  Object.defineProperty(window, '__QUORIN_IPC__', {
    value: Object.freeze({ invoke }), writable: false, enumerable: false, configurable: false });
})
)js";

struct PendingCall {
  JSCValue* resolve;
  JSCValue* reject;
};

void settle(GObject* source, GAsyncResult* result, gpointer data) {
  auto* pending = static_cast<PendingCall*>(data);
  GError* error = nullptr;
  WebKitUserMessage* reply = webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error);
  JSCContext* context = jsc_value_get_context(pending->resolve);
  // The reply's name is the outcome, its bytes (NUL-terminated) the text.
  const char* name = reply ? webkit_user_message_get_name(reply) : nullptr;
  GVariant* parameters = reply ? webkit_user_message_get_parameters(reply) : nullptr;
  const bool answered = parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_BYTESTRING) &&
                        (g_strcmp0(name, "quorin-reply") == 0 || g_strcmp0(name, "quorin-error") == 0);
  gboolean ok = answered && g_strcmp0(name, "quorin-reply") == 0;
  const char* text = answered ? g_variant_get_bytestring(parameters)
                              : (error ? error->message : "the call was not answered");
  JSCValue* value = nullptr;
  if (ok) {
    value = jsc_value_new_from_json(context, text);
    if (!value) value = jsc_value_new_null(context);
    JSCValue* r = jsc_value_function_call(pending->resolve, JSC_TYPE_VALUE, value, G_TYPE_NONE);
    if (r) g_object_unref(r);
  } else {
    value = jsc_value_new_string(context, text);
    JSCValue* r = jsc_value_function_call(pending->reject, JSC_TYPE_VALUE, value, G_TYPE_NONE);
    if (r) g_object_unref(r);
  }
  g_object_unref(value);
  if (reply) g_object_unref(reply);
  g_clear_error(&error);
  g_object_unref(pending->resolve);
  g_object_unref(pending->reject);
  delete pending;
}

// Message strings must be UTF-8; a page's string with a lone surrogate may not convert to it.
char* utf8_text(JSCValue* value) {
  char* text = jsc_value_to_string(value);
  if (!text || g_utf8_validate(text, -1, nullptr)) return text;
  char* valid = g_utf8_make_valid(text, -1);
  g_free(text);
  return valid;
}

void send_call(JSCValue* command, JSCValue* json, JSCValue* bytes, JSCValue* resolve, JSCValue* reject,
               gpointer page) {
  char* command_text = utf8_text(command);
  // The arguments as bytes: they run to megabytes (attachments in Base64), which a string
  // parameter would validate and copy once more. JSON.stringify made them, so they are well
  // formed: lone surrogates come escaped.
  GVariant* json_bytes = nullptr;
  if (jsc_value_is_string(json)) {
    GBytes* text = jsc_value_to_string_as_bytes(json);
    json_bytes = g_variant_new_from_bytes(G_VARIANT_TYPE_BYTESTRING, text, TRUE);
    g_bytes_unref(text);
  }
  const gboolean is_bytes = jsc_value_to_boolean(bytes);
  GVariant* parameters = g_variant_new("(s@mayb)", command_text ? command_text : "",
                                       g_variant_new_maybe(G_VARIANT_TYPE_BYTESTRING, json_bytes), is_bytes);
  g_free(command_text);
  auto* pending = new PendingCall{JSC_VALUE(g_object_ref(resolve)), JSC_VALUE(g_object_ref(reject))};
  webkit_web_page_send_message_to_view(WEBKIT_WEB_PAGE(page), webkit_user_message_new("quorin-call", parameters),
                                       nullptr, settle, pending);
}

void window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame)) return;
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  JSCValue* origin = jsc_context_evaluate(context, "location.origin", -1);
  char* origin_text = origin && jsc_value_is_string(origin) ? jsc_value_to_string(origin) : nullptr;
  const bool allowed = origin_text && allowed_origin && strcmp(origin_text, allowed_origin) == 0;
  g_free(origin_text);
  if (origin) g_object_unref(origin);
  if (allowed) {
    JSCValue* install = jsc_context_evaluate(context, install_script, -1);
    JSCValue* send = jsc_value_new_function(context, nullptr, G_CALLBACK(send_call), g_object_ref(page),
                                            g_object_unref, G_TYPE_NONE, 5, JSC_TYPE_VALUE, JSC_TYPE_VALUE,
                                            JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE);
    if (install && jsc_value_is_function(install)) {
      JSCValue* done = jsc_value_function_call(install, JSC_TYPE_VALUE, send, G_TYPE_NONE);
      if (done) g_object_unref(done);
    }
    g_object_unref(send);
    if (install) g_object_unref(install);
  }
  g_object_unref(context);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_process_extension_initialize_with_user_data(
    WebKitWebProcessExtension* extension, const GVariant* user_data) {
  hand_off_long_texts(extension);
  // The origin whose top-level documents may call; without one, no page gets the function.
  if (user_data && g_variant_is_of_type(const_cast<GVariant*>(user_data), G_VARIANT_TYPE_STRING)) {
    allowed_origin = g_variant_dup_string(const_cast<GVariant*>(user_data), nullptr);
  }
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(window_object_cleared),
                   nullptr);
}
