// The floor under the assist round trip: the engine calls the product's path is made of, and
// nothing else. A page posts a message with reply; the handler evaluates a script in a second
// web view, reads the string it yields and answers the page the way the product's page calls do:
// with the text for the page to parse, or, for a large text of few objects, with the value in a
// one-element array. No command registry, no guards or validation, no task runtime, no queue to
// another thread.
//
// Run in the e2e sandbox by bench/assist/run.sh, turn about with the product, against the same
// stand-in pages and the same scenario (bench/assist/scenario.js). The page posts the name of a
// script text:
//   "bare"         the least that yields the same result text as the product's logout-status
//   "script"       the product's own call text for logout-status (same source on every call)
//   "fresh"        the same with an id that changes on every call (a new source text each time)
//   "script3"      the assist script grown to three times its size, same source on every call
//   "fresh3"       the grown script with a changing id
//   "status"       the product's call text of the status script
//   "padded"       "bare" followed by the assist script's text as a comment: what the length of
//                  the source costs before any of it is compiled
//   "raw:TEXT"     TEXT itself (for experiments: a script that times something inside the page)
//   "call:ACTION"  the product's call text for another action (same source on every call)
//   "value/NAME"   NAME, always answered with the result as a JSON value built here
//   "navigate:PATH" loads PATH of the stand-in in the second view ("loaded" turns false until done)
// and "loaded" (whether the second view has finished loading), "stats" (time per script text
// from submission to completion, as seen here), "quit".
#include "quorin_scripts/scripts.hpp"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>

namespace {

struct Timing {
  std::uint64_t count = 0;
  std::int64_t total_us = 0;
  std::int64_t min_us = INT64_MAX;
};

struct Floor {
  GMainLoop* loop = nullptr;
  WebKitWebView* second = nullptr;
  bool loaded = false;
  std::string assist, assist3, commented;
  std::uint64_t serial = 0;
  std::map<std::string, Timing> timings;
};

std::string_view trim(std::string_view text) {
  constexpr std::string_view space = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// The assist script with its body twice more after the final return: parsed and compiled like a
// script of three times the size, run like the one it is (strict code keeps the copies' names in
// their blocks).
std::string grown(std::string_view script) {
  constexpr std::string_view start = "'use strict';", end = "return run();";
  const auto a = script.find(start) + start.size();
  const auto b = script.rfind(end);
  const auto body = script.substr(a, b - a);
  std::string text(script.substr(0, b));
  text.append(end).append("\n{").append(body).append("}\n{").append(body).append("}\n})");
  return text;
}

// The product's argument object, member for member (nlohmann sorts keys).
std::string action_call(const std::string& script, const std::string& action, const std::string& id) {
  return "JSON.stringify(" + script + "({\"action\":\"" + action + "\",\"file\":null,\"id\":\"" + id +
         "\",\"items\":[],\"key\":\"\",\"language\":\"zh\",\"observeAudio\":false,"
         "\"resolveContactNumber\":true,\"text\":\"\"}))";
}

std::string logout_status_call(const std::string& script, const std::string& id) {
  return action_call(script, "logout-status", id);
}

std::string script_for(Floor& f, const std::string& name) {
  if (name == "bare") return "JSON.stringify({status: window.__velmarLogoutStatus || 'unavailable'})";
  if (name == "padded") return script_for(f, "bare") + "/*" + f.commented + "*/";
  if (name == "script") return logout_status_call(f.assist, "");
  if (name == "fresh") return logout_status_call(f.assist, std::to_string(++f.serial));
  if (name == "script3") return logout_status_call(f.assist3, "");
  if (name == "fresh3") return logout_status_call(f.assist3, std::to_string(++f.serial));
  if (name.starts_with("raw:")) return name.substr(4);
  if (name.starts_with("call:")) return action_call(f.assist, name.substr(5), "");
  if (name == "status")
    return "JSON.stringify(" + std::string(trim(quorin::scripts::status_js)) + "({\"id\":\"\",\"key\":\"\",\"text\":\"\"}))";
  return {};
}

struct Pending {
  Floor* floor;
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  std::string name;
  std::int64_t started;
  bool as_text;
};

// The product's choice between text and value (src/platform/gtk/page_calls.cpp).
bool send_as_text(std::string_view text) {
  constexpr std::size_t sample = 64 * 1024;
  if (text.size() <= sample) return true;
  const auto head = text.substr(0, sample);
  return std::count(head.begin(), head.end(), '{') + std::count(head.begin(), head.end(), '[') >= 64;
}

void evaluated(GObject* source, GAsyncResult* result, gpointer data) {
  auto* p = static_cast<Pending*>(data);
  auto& t = p->floor->timings[p->name];
  const auto took = g_get_monotonic_time() - p->started;
  t.count += 1;
  t.total_us += took;
  if (took < t.min_us) t.min_us = took;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
  if (value && jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    JSCValue* answer = nullptr;
    if (!p->as_text) {
      answer = jsc_value_new_from_json(p->context, text);
    } else if (send_as_text(text)) {
      answer = jsc_value_new_string(p->context, text);
    } else if (JSCValue* parsed = jsc_value_new_from_json(p->context, text)) {
      answer = jsc_value_new_array(p->context, JSC_TYPE_VALUE, parsed, G_TYPE_NONE);
      g_object_unref(parsed);
    }
    if (answer) {
      webkit_script_message_reply_return_value(p->reply, answer);
      g_object_unref(answer);
    } else {
      webkit_script_message_reply_return_error_message(p->reply, "not JSON");
    }
    g_free(text);
  } else {
    webkit_script_message_reply_return_error_message(p->reply, "no string");
  }
  if (value) g_object_unref(value);
  webkit_script_message_reply_unref(p->reply);
  g_object_unref(p->context);
  delete p;
}

void answer_json(JSCValue* message, WebKitScriptMessageReply* reply, const std::string& json) {
  JSCValue* value = jsc_value_new_from_json(jsc_value_get_context(message), json.c_str());
  if (!value) {
    webkit_script_message_reply_return_error_message(reply, "not JSON");
    return;
  }
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  auto* f = static_cast<Floor*>(data);
  char* raw = jsc_value_to_string(message);
  std::string name = raw ? raw : "";
  g_free(raw);
  const bool as_text = !name.starts_with("value/");
  if (!as_text) name.erase(0, 6);
  if (name == "loaded") {
    answer_json(message, reply, f->loaded ? "true" : "false");
    return TRUE;
  }
  if (name == "stats") {
    std::string json = "{";
    for (const auto& [key, t] : f->timings) {
      if (json.size() > 1) json += ",";
      json += "\"" + key + "\":{\"count\":" + std::to_string(t.count) + ",\"meanMs\":" +
              std::to_string(t.total_us / 1000.0 / static_cast<double>(t.count)) + ",\"minMs\":" +
              std::to_string(t.min_us / 1000.0) + "}";
    }
    answer_json(message, reply, json + "}");
    return TRUE;
  }
  if (name.starts_with("navigate:")) {
    f->loaded = false;
    webkit_web_view_load_uri(f->second, ("https://web.whatsapp.com" + name.substr(9)).c_str());
    answer_json(message, reply, "true");
    return TRUE;
  }
  if (name == "quit") {
    answer_json(message, reply, "true");
    g_main_loop_quit(f->loop);
    return TRUE;
  }
  const auto script = script_for(*f, name);
  if (script.empty()) {
    webkit_script_message_reply_return_error_message(reply, "unknown script");
    return TRUE;
  }
  webkit_script_message_reply_ref(reply);
  // Timed under a name that is safe in the stats' JSON.
  const auto timed = (as_text ? "" : "value/") + (name.starts_with("raw:") ? std::string("raw") : name);
  auto* pending = new Pending{f, reply, JSC_CONTEXT(g_object_ref(jsc_value_get_context(message))), timed,
                              g_get_monotonic_time(), as_text};
  webkit_web_view_evaluate_javascript(f->second, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, evaluated, pending);
  return TRUE;
}

gboolean place(GtkOverlay*, GtkWidget*, GdkRectangle* allocation, gpointer) {
  *allocation = {0, 0, 640, 480};  // where the scenario shows the product's pane
  return TRUE;
}

}  // namespace

int main() {
  if (!gtk_init_check()) {
    std::fprintf(stderr, "floor: cannot open a display\n");
    return 1;
  }
  Floor f;
  f.loop = g_main_loop_new(nullptr, FALSE);
  f.assist = std::string(trim(quorin::scripts::assist_js));
  f.assist3 = grown(f.assist);
  f.commented = f.assist;
  for (std::size_t at = 0; (at = f.commented.find("*/", at)) != std::string::npos;) f.commented[at] = '+';

  auto* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "quorinFloor", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::quorinFloor", G_CALLBACK(on_message), &f);
  auto* main_view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
  // Its own session, as the product's WhatsApp view has.
  auto* session = webkit_network_session_new_ephemeral();
  auto* second = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session, nullptr));
  f.second = WEBKIT_WEB_VIEW(second);
  g_signal_connect(second, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     if (event == WEBKIT_LOAD_FINISHED) static_cast<Floor*>(data)->loaded = true;
                   }),
                   &f);

  auto* window = gtk_window_new();
  gtk_window_set_default_size(GTK_WINDOW(window), 1320, 860);
  auto* overlay = gtk_overlay_new();
  gtk_overlay_set_child(GTK_OVERLAY(overlay), main_view);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), second);
  g_signal_connect(overlay, "get-child-position", G_CALLBACK(place), nullptr);
  gtk_window_set_child(GTK_WINDOW(window), overlay);
  gtk_window_present(GTK_WINDOW(window));

  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(second), "https://web.whatsapp.com/");
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(main_view), "https://erp.quorin.example/");
  // A scenario that never finishes must not hold the sandbox to its time-out.
  g_timeout_add_seconds(300, +[](gpointer loop) {
    std::fprintf(stderr, "floor: gave up after 300 s\n");
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
  }, f.loop);
  g_main_loop_run(f.loop);
  std::fflush(stdout);
  std::_Exit(0);
}
