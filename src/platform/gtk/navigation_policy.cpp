// Navigation policy: the decide-policy and load-failed hooks of the main view and the child views.
#include "platform/gtk/navigation_policy.hpp"

#include "platform/gtk/child_views.hpp"
#include "platform/gtk/downloads.hpp"
#include "platform/gtk/main_window.hpp"
#include "platform/gtk/request_uri.hpp"

#include <string>
#include <string_view>

namespace quorin::platform::gtk {

namespace {

// Schemes whose loads produce a response: their navigations are decided there, where WebKit says
// whether the load is the top-level document. The others never get that far, so they are decided
// before the load, for whichever frame asks; about:srcdoc exists only in frames. (A frame asked to
// show about:blank keeps its initial about:blank document when refused.)
bool decided_at_response(const char* uri) {
  const char* scheme = g_uri_peek_scheme(uri);  // interned, lower-case
  if (!scheme) return false;
  const std::string s(scheme);
  return s == "http" || s == "https" || s == "blob" || s == "data" || std::string_view(uri) == "about:srcdoc";
}

bool carries_user_info(const char* uri) {
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  if (!parsed) return false;
  const bool has = g_uri_get_userinfo(parsed) != nullptr;
  g_uri_unref(parsed);
  return has;
}

gboolean main_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                            gpointer data) {
  auto* w = static_cast<MainWindow*>(data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const auto uri = request_uri(webkit_navigation_action_get_request(action));
      // This signal does not say which frame navigates, so sub-frames must pass here. Loads that
      // never reach a response (mailto: and other handed-off schemes) and addresses with
      // credentials are decided now, for any frame.
      if (!decided_at_response(uri.c_str()) || carries_user_info(uri.c_str())) {
        if (!w->settings.navigation_hook(uri)) {
          webkit_policy_decision_ignore(decision);
          return TRUE;
        }
      }
      webkit_policy_decision_use(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      // Decided in "create", which window.open() reaches without this step.
      webkit_policy_decision_use(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      const auto uri = request_uri(webkit_response_policy_decision_get_request(response_decision));
      const bool top_level = webkit_response_policy_decision_is_main_frame_main_resource(response_decision);
      if (top_level && !w->settings.navigation_hook(uri)) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      const bool download = !webkit_response_policy_decision_is_mime_type_supported(response_decision) ||
                            is_attachment(webkit_response_policy_decision_get_response(response_decision));
      if (download) {
        if (w->settings.download_hook(uri)) {
          webkit_policy_decision_download(decision);
        } else {
          webkit_policy_decision_ignore(decision);
        }
        return TRUE;
      }
      webkit_policy_decision_use(decision);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

gboolean main_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError* error, gpointer data) {
  auto* w = static_cast<MainWindow*>(data);
  // A load the policy cancelled leaves the window where it was, without an error page.
  if (g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
      g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
    return TRUE;
  }
  // A top-level address that could not be reached never got its response decision: decide it now.
  if (failing_uri && !w->settings.navigation_hook(failing_uri)) return TRUE;
  return FALSE;
}

gboolean child_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                             gpointer data) {
  auto* hooks = static_cast<ChildHooks*>(data);
  const auto allowed = [&](const std::string& uri) {
    return !hooks->options.navigation_filter || hooks->options.navigation_filter(uri);
  };
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const auto uri = request_uri(webkit_navigation_action_get_request(action));
      if ((!decided_at_response(uri.c_str()) || carries_user_info(uri.c_str())) && !allowed(uri)) {
        webkit_policy_decision_ignore(decision);
      } else {
        webkit_policy_decision_use(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_use(decision);  // refused in "create"
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      const auto uri = request_uri(webkit_response_policy_decision_get_request(response_decision));
      if (webkit_response_policy_decision_is_main_frame_main_resource(response_decision) && !allowed(uri)) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      return FALSE;  // WebKit's default: show what it can, download the rest
    }
    default:
      return FALSE;
  }
}

gboolean child_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer) {
  return g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
}

}  // namespace

void connect_main_navigation_policy(WebKitWebView* view, MainWindow* window) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(main_decide_policy), window);
  g_signal_connect(view, "load-failed", G_CALLBACK(main_load_failed), window);
}

void connect_child_navigation_policy(WebKitWebView* view, ChildHooks* hooks) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(child_decide_policy), hooks);
  g_signal_connect(view, "load-failed", G_CALLBACK(child_load_failed), hooks);
}

}  // namespace quorin::platform::gtk
