// Long evaluation results taken from the page as bytes.
#include "platform/gtk/text_hand_off.hpp"

#include "platform/gtk/barrier.hpp"

#include <memory>
#include <string>
#include <utility>

namespace quorin::platform::gtk {

namespace {

constexpr char take_message[] = "quorin-take-text";
constexpr char text_message[] = "quorin-text";
// Not a JSON text and not anything else a script call yields, so no result is mistaken for a key.
constexpr std::string_view key_prefix = "quorin-long-text:";

// The store is a Map the page can neither replace nor enumerate. It keeps the last few texts only:
// one whose call has stopped waiting is never taken. Where the name cannot be defined, the text
// comes back as the result.
std::string wrapper_start() {
  return "((text) => {\n"
         "  if (typeof text !== 'string' || text.length < " +
         std::to_string(hand_off_threshold) +
         ") return text;\n"
         "  let store = window.__quorinLongTexts;\n"
         "  if (!(store instanceof Map)) {\n"
         "    store = new Map();\n"
         "    try { Object.defineProperty(window, '__quorinLongTexts', { value: store }); } catch (error) { "
         "return text; }\n"
         "  }\n"
         "  while (store.size >= 4) store.delete(store.keys().next().value);\n"
         "  const key = '" +
         std::string(key_prefix) +
         "' + (store.serial = (store.serial || 0) + 1);\n"
         "  store.set(key, text);\n"
         "  return key;\n"
         "})(";
}

void finish(EvaluateCallback& done, std::optional<std::string> text) {
  if (done) barrier("evaluate callback", [&] { done(std::move(text)); });
}

}  // namespace

std::string hand_off_expression(std::string_view expression) {
  static const std::string start = wrapper_start();
  std::string text;
  text.reserve(start.size() + expression.size() + 1);
  text.append(start).append(expression).append(")");
  return text;
}

void take_handed_off(WebKitWebView* view, std::optional<std::string> result, EvaluateCallback done) {
  if (!result || !result->starts_with(key_prefix)) {
    finish(done, std::move(result));
    return;
  }
  auto* pending = new EvaluateCallback(std::move(done));
  webkit_web_view_send_message_to_page(
      view, webkit_user_message_new(take_message, g_variant_new_string(result->c_str())), nullptr,
      [](GObject* source, GAsyncResult* async, gpointer data) {
        std::unique_ptr<EvaluateCallback> callback(static_cast<EvaluateCallback*>(data));
        WebKitUserMessage* reply =
            webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), async, nullptr);
        std::optional<std::string> text;
        GVariant* parameters = reply ? webkit_user_message_get_parameters(reply) : nullptr;
        if (parameters && g_strcmp0(webkit_user_message_get_name(reply), text_message) == 0 &&
            g_variant_is_of_type(parameters, G_VARIANT_TYPE("ay"))) {
          gsize size = 0;
          const auto* bytes = static_cast<const char*>(g_variant_get_fixed_array(parameters, &size, 1));
          text.emplace();
          text->reserve(size + evaluate_text_spare);
          text->append(bytes, size);
        }
        if (reply) g_object_unref(reply);
        finish(*callback, std::move(text));
      },
      pending);
}

}  // namespace quorin::platform::gtk
