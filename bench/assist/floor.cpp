// The floor under the page calls: the engine calls the product's path is made of, and nothing
// else. A page calls through the product's web-process module (the page's call function and the
// message to its view; it parses the answer as JSON); the handler here evaluates a script in a
// second web view, reads the string it yields and answers with that text. No command registry,
// no guards or validation, no task runtime, no queue to another thread.
//
// Run in the e2e sandbox by bench/assist/run.sh and bench/ipc/run.sh, turn about with the
// product, against the same stand-in pages and the same scenario. The page calls with the name
// of a script text as the command:
//   "bare"         the least that yields the same result text as the product's logout-status
//   "defined"      the product's call text for logout-status: the assist script defined once in the
//                  document, then called by name
//   "script"       the whole assist script evaluated on every call (same source every time)
//   "fresh"        the same with an id that changes on every call (a new source text each time)
//   "script3"      the assist script grown to three times its size, same source on every call
//   "fresh3"       the grown script with a changing id
//   "status"       the product's call text of the status script
//   "padded"       "bare" followed by the assist script's text as a comment: what the length of
//                  the source costs before any of it is compiled
//   "raw:TEXT"     TEXT itself (for experiments: a script that times something inside the page)
//   "call:ACTION"  the product's call text for another action
//   "navigate:PATH" loads PATH of the stand-in in the second view ("loaded" turns false until done)
// and "handler" (answered at once, nothing evaluated: the bare handler under a light command),
// "handler-later" (the same answered from a later main-loop turn), "handler-hop" (handed to a
// worker thread and answered from the main loop once it hands back: the product's two hops),
// "loaded" (whether the second view has finished loading), "stats" (time per script text from
// submission to completion, as seen here), "quit".
#include "quorin_scripts/scripts.hpp"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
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
  bool defined = false;  // whether the second view's document has the assist function
  std::string assist, assist3, commented;
  std::uint64_t serial = 0;
  std::map<std::string, Timing> timings;
  GThreadPool* worker = nullptr;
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
  constexpr std::string_view start = "let args;", end = "return call;";
  const auto a = script.find(start) + start.size();
  const auto b = script.rfind(end);
  const auto body = script.substr(a, b - a);
  std::string text(script.substr(0, b));
  text.append(end).append("\n{").append(body).append("}\n{").append(body).append("}\n})()");
  return text;
}

// The product's argument object, member for member (nlohmann sorts keys).
std::string action_arguments(const std::string& action, const std::string& id) {
  return "{\"action\":\"" + action + "\",\"file\":null,\"id\":\"" + id +
         "\",\"items\":[],\"key\":\"\",\"language\":\"zh\",\"observeAudio\":false,"
         "\"resolveContactNumber\":true,\"text\":\"\"}";
}

std::string whole_call(const std::string& script, const std::string& action, const std::string& id) {
  return "JSON.stringify(" + script + "(" + action_arguments(action, id) + "))";
}

// The product's form: defined by the first call into a document, called by name after that.
std::string defined_call(Floor& f, const std::string& action) {
  if (f.defined) return "JSON.stringify(window.__quorinFloorAssist(" + action_arguments(action, "") + "))";
  f.defined = true;
  return "(Object.defineProperty(window, '__quorinFloorAssist', { value: " + f.assist +
         " }), JSON.stringify(window.__quorinFloorAssist(" + action_arguments(action, "") + ")))";
}

std::string script_for(Floor& f, const std::string& name) {
  if (name == "bare") return "JSON.stringify({status: window.__velmarLogoutStatus || 'unavailable'})";
  if (name == "padded") return script_for(f, "bare") + "/*" + f.commented + "*/";
  if (name == "defined") return defined_call(f, "logout-status");
  if (name == "script") return whole_call(f.assist, "logout-status", "");
  if (name == "fresh") return whole_call(f.assist, "logout-status", std::to_string(++f.serial));
  if (name == "script3") return whole_call(f.assist3, "logout-status", "");
  if (name == "fresh3") return whole_call(f.assist3, "logout-status", std::to_string(++f.serial));
  if (name.starts_with("raw:")) return name.substr(4);
  if (name.starts_with("call:")) return defined_call(f, name.substr(5));
  if (name == "status")
    return "JSON.stringify(" + std::string(trim(quorin::scripts::status_js)) + "({\"id\":\"\",\"key\":\"\",\"text\":\"\"}))";
  return {};
}

struct Pending {
  Floor* floor;
  WebKitUserMessage* call;
  std::string name;
  std::int64_t started;
};

// As the product answers: the outcome as the reply's name, the text as its bytes, not copied.
void reply(WebKitUserMessage* call, bool ok, char* owned_text) {
  GVariant* bytes = g_variant_new_from_data(G_VARIANT_TYPE_BYTESTRING, owned_text, std::strlen(owned_text) + 1, TRUE,
                                            g_free, owned_text);
  webkit_user_message_send_reply(call, webkit_user_message_new(ok ? "quorin-reply" : "quorin-error", bytes));
}

void reply(WebKitUserMessage* call, bool ok, const std::string& text) { reply(call, ok, g_strdup(text.c_str())); }

void evaluated(GObject* source, GAsyncResult* result, gpointer data) {
  auto* p = static_cast<Pending*>(data);
  auto& t = p->floor->timings[p->name];
  const auto took = g_get_monotonic_time() - p->started;
  t.count += 1;
  t.total_us += took;
  if (took < t.min_us) t.min_us = took;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
  if (value && jsc_value_is_string(value)) {
    reply(p->call, true, jsc_value_to_string(value));
  } else {
    reply(p->call, false, std::string("no string"));
  }
  if (value) g_object_unref(value);
  g_object_unref(p->call);
  delete p;
}

gboolean on_message(WebKitWebView*, WebKitUserMessage* call, gpointer data) {
  if (g_strcmp0(webkit_user_message_get_name(call), "quorin-call") != 0) return FALSE;
  auto* f = static_cast<Floor*>(data);
  GVariant* parameters = webkit_user_message_get_parameters(call);
  const char* command = nullptr;
  if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(smayb)"))) {
    g_variant_get(parameters, "(&sm@ayb)", &command, nullptr, nullptr);
  }
  const std::string name = command ? command : "";
  if (name == "handler") {
    reply(call, true, std::string("null"));
    return TRUE;
  }
  if (name == "handler-hop") {
    g_thread_pool_push(f->worker, g_object_ref(call), nullptr);
    return TRUE;
  }
  if (name == "handler-later") {
    g_idle_add_full(G_PRIORITY_DEFAULT, +[](gpointer held) -> gboolean {
      auto* message = static_cast<WebKitUserMessage*>(held);
      reply(message, true, std::string("null"));
      g_object_unref(message);
      return G_SOURCE_REMOVE;
    }, g_object_ref(call), nullptr);
    return TRUE;
  }
  if (name == "loaded") {
    reply(call, true, std::string(f->loaded ? "true" : "false"));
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
    reply(call, true, json + "}");
    return TRUE;
  }
  if (name.starts_with("navigate:")) {
    f->loaded = false;
    f->defined = false;
    webkit_web_view_load_uri(f->second, ("https://web.whatsapp.com" + name.substr(9)).c_str());
    reply(call, true, std::string("true"));
    return TRUE;
  }
  if (name == "quit") {
    reply(call, true, std::string("true"));
    g_main_loop_quit(f->loop);
    return TRUE;
  }
  const auto script = script_for(*f, name);
  if (script.empty()) {
    reply(call, false, std::string("unknown script"));
    return TRUE;
  }
  // Timed under a name that is safe in the stats' JSON.
  auto* pending = new Pending{f, WEBKIT_USER_MESSAGE(g_object_ref(call)), name.starts_with("raw:") ? std::string("raw") : name,
                              g_get_monotonic_time()};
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
  f.worker = g_thread_pool_new(
      +[](gpointer message, gpointer) {
        g_idle_add_full(G_PRIORITY_DEFAULT, +[](gpointer held) -> gboolean {
          auto* call = static_cast<WebKitUserMessage*>(held);
          reply(call, true, std::string("null"));
          g_object_unref(call);
          return G_SOURCE_REMOVE;
        }, message, nullptr);
      },
      nullptr, 1, FALSE, nullptr);
  f.assist = std::string(trim(quorin::scripts::assist_js));
  f.assist3 = grown(f.assist);
  f.commented = f.assist;
  for (std::size_t at = 0; (at = f.commented.find("*/", at)) != std::string::npos;) f.commented[at] = '+';

  // The product's page-call module, for the ERP origin's top frames.
  g_signal_connect(webkit_web_context_get_default(), "initialize-web-process-extensions",
                   G_CALLBACK(+[](WebKitWebContext* context, gpointer) {
                     webkit_web_context_set_web_process_extensions_directory(context, QUORIN_FLOOR_WEB_PROCESS_DIR);
                     webkit_web_context_set_web_process_extensions_initialization_user_data(
                         context, g_variant_new_string("https://erp.quorin.example"));
                   }),
                   nullptr);
  auto* main_view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, nullptr));
  g_signal_connect(main_view, "user-message-received", G_CALLBACK(on_message), &f);
  // Its own session, as the product's WhatsApp view has.
  auto* session = webkit_network_session_new_ephemeral();
  auto* second = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session, nullptr));
  f.second = WEBKIT_WEB_VIEW(second);
  g_signal_connect(second, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     if (event == WEBKIT_LOAD_COMMITTED) static_cast<Floor*>(data)->defined = false;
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
