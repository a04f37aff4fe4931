// The top-level document filter as a compiled content-blocker rule list.
#include "platform/gtk/content_filter.hpp"

#include "platform/gtk/barrier.hpp"
#include "platform/gtk/error_page.hpp"

#include <memory>
#include <utility>

namespace quorin::platform::gtk {

namespace {

// An anchored regular expression matching `text` literally.
std::string literal_pattern(const std::string& text) {
  std::string pattern = "^";
  for (const char c : text) {
    if (std::string_view(".*+?^$|()[]{}\\").find(c) != std::string_view::npos) pattern += '\\';
    pattern += c;
  }
  return pattern;
}

std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::string top_level_rules(const std::string& origin) {
  // Block every top-frame document, then lift the block for the origin's own addresses: "/"
  // right after the host, so another port, user info or a longer host never match. blob: URLs
  // the origin's pages make carry the origin after "blob:".
  const std::string trigger = R"("resource-type":["document"],"load-context":["top-frame"],"url-filter-is-case-sensitive":true)";
  std::string rules = R"([{"trigger":{"url-filter":".*",)" + trigger + R"(},"action":{"type":"block"}})";
  // The shell's own error page (error_page.hpp) is let through too; the navigation policy admits
  // it only when the shell itself loads it.
  for (const auto& prefix : {origin + "/", "blob:" + origin + "/", std::string(error_page_uri)}) {
    rules += R"(,{"trigger":{"url-filter":)" + json_string(literal_pattern(prefix)) + "," + trigger +
             R"(},"action":{"type":"ignore-previous-rules"}})";
  }
  return rules + "]";
}

bool blocked_by_filter(const GError* error) {
  // WebKit reports a content-blocker block as a policy error with a code the API does not name.
  constexpr int blocked_by_content_blocker = 104;
  return error && error->domain == WEBKIT_POLICY_ERROR && error->code == blocked_by_content_blocker;
}

void add_top_level_filter(WebKitUserContentManager* content, const std::filesystem::path& store_directory,
                          const std::string& origin, std::function<void(bool)> ready) {
  Ref<WebKitUserContentFilterStore> store(webkit_user_content_filter_store_new(store_directory.c_str()));
  const auto rules = top_level_rules(origin);
  GBytes* source = g_bytes_new(rules.data(), rules.size());
  struct Pending {
    Ref<WebKitUserContentManager> content;
    std::function<void(bool)> ready;
  };
  auto* pending = new Pending{Ref<WebKitUserContentManager>::add(content), std::move(ready)};
  webkit_user_content_filter_store_save(
      store.get(), "quorin-top-level", source, nullptr,
      [](GObject* object, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Pending> p(static_cast<Pending*>(data));
        GError* error = nullptr;
        WebKitUserContentFilter* filter =
            webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(object), result, &error);
        if (error) {
          g_warning("the top-level filter could not be built: %s", error->message);
          g_clear_error(&error);
        }
        if (filter) {
          webkit_user_content_manager_add_filter(p->content.get(), filter);
          webkit_user_content_filter_unref(filter);
        }
        barrier("filter ready", [&] { p->ready(filter != nullptr); });
      },
      pending);
  g_bytes_unref(source);
}

}  // namespace quorin::platform::gtk
