// Runs inside WebKit's web processes. A long string that a script has left in its page's hand-off
// store (text_hand_off.hpp in the UI process) is handed to the view as bytes in a message: an
// evaluation's own result would be serialised, copied into a script value of the UI process and
// converted again there, which for a text of megabytes costs more than the script that made it.
#include "platform/gtk/web_process/text_hand_off.hpp"

namespace {

constexpr char take_message[] = "quorin-take-text";
constexpr char text_message[] = "quorin-text";
constexpr char missing_message[] = "quorin-no-text";
constexpr char store_name[] = "__quorinLongTexts";
// The page's main-world context of its current document, kept on the page.
constexpr char context_key[] = "quorin-main-context";

// The text under `key`, taken out of the store so it is handed over once; null when there is none.
GBytes* take_text(WebKitWebPage* page, const char* key) {
  auto* context = static_cast<JSCContext*>(g_object_get_data(G_OBJECT(page), context_key));
  if (!context) return nullptr;
  GBytes* bytes = nullptr;
  JSCValue* store = jsc_context_get_value(context, store_name);
  if (store && jsc_value_is_object(store)) {
    JSCValue* text = jsc_value_object_invoke_method(store, "get", G_TYPE_STRING, key, G_TYPE_NONE);
    if (text && jsc_value_is_string(text)) bytes = jsc_value_to_string_as_bytes(text);
    if (text) g_object_unref(text);
    JSCValue* removed = jsc_value_object_invoke_method(store, "delete", G_TYPE_STRING, key, G_TYPE_NONE);
    if (removed) g_object_unref(removed);
  }
  if (store) g_object_unref(store);
  // A script that threw in the page leaves its exception on the context; it is not the next one's.
  jsc_context_clear_exception(context);
  return bytes;
}

gboolean message_received(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), take_message) != 0) return FALSE;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  GBytes* bytes = parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)
                      ? take_text(page, g_variant_get_string(parameters, nullptr))
                      : nullptr;
  if (bytes) {
    GVariant* text = g_variant_new_from_bytes(G_VARIANT_TYPE("ay"), bytes, TRUE);
    g_bytes_unref(bytes);
    webkit_user_message_send_reply(message, webkit_user_message_new(text_message, text));
  } else {
    webkit_user_message_send_reply(message, webkit_user_message_new(missing_message, nullptr));
  }
  return TRUE;
}

void page_created(WebKitWebProcessExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(message_received), nullptr);
}

void window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame)) return;
  g_object_set_data_full(G_OBJECT(page), context_key,
                         webkit_frame_get_js_context_for_script_world(frame, world), g_object_unref);
}

}  // namespace

void hand_off_long_texts(WebKitWebProcessExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(page_created), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(window_object_cleared), nullptr);
}
