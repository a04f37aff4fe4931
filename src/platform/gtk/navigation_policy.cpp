// Navigation policy: the decide-policy and load-failed hooks of the main view and the child views.
// Top-level http(s) documents off the allowed origin are stopped by the content filter before
// their request leaves (content_filter.hpp); what is left here are the schemes it cannot see and
// the report of what it blocked.
#include "platform/gtk/navigation_policy.hpp"

#include "platform/gtk/barrier.hpp"
#include "platform/gtk/child_views.hpp"
#include "platform/gtk/content_filter.hpp"
#include "platform/gtk/downloads.hpp"
#include "platform/gtk/error_page.hpp"
#include "platform/gtk/main_window.hpp"
#include "platform/gtk/request_uri.hpp"

#include <string>
#include <string_view>

namespace quorin::platform::gtk {

namespace {

// Schemes whose top-level documents the content filter decides; every frame may load them as far
// as this hook is concerned (sub-frames must load as in a browser). about:blank and about:srcdoc
// are let through too: frames use them, and this signal cannot tell a frame's navigation from the
// top's (the same request, no frame name, the same type), so a top-level about:blank loads; it
// has no origin, so nothing there can call native code, and its commit releases the pane. The
// other schemes never reach the network and are decided before the load, for whichever frame asks.
bool decided_elsewhere(const char* uri) {
  const char* scheme = g_uri_peek_scheme(uri);  // interned, lower-case
  if (!scheme) return false;
  const std::string s(scheme);
  const std::string_view u(uri);
  return s == "http" || s == "https" || s == "blob" || s == "data" || u == "about:srcdoc" || u == "about:blank";
}

gboolean main_decide(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                     gpointer data) {
  auto* w = static_cast<MainWindow*>(data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const auto uri = request_uri(webkit_navigation_action_get_request(action));
      const bool gesture = webkit_navigation_action_is_user_gesture(action);
      // A redirect keeps the gesture of the navigation it continues.
      if (!webkit_navigation_action_is_redirect(action)) w->last_navigation_gesture = gesture;
      w->last_navigation = uri;
      if (is_expected_error_page(view, uri)) {
        webkit_policy_decision_use(decision);
        return TRUE;
      }
      if (!decided_elsewhere(uri.c_str()) && !w->settings.navigation_hook(uri, gesture)) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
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
      // Only what the filter let through gets here; the hook is asked again all the same.
      if (top_level && is_expected_error_page(view, uri)) {
        webkit_policy_decision_use(decision);
        return TRUE;
      }
      if (top_level && !w->settings.navigation_hook(uri, false)) {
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

gboolean main_load_failed_unguarded(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError* error,
                                    gpointer data) {
  auto* w = static_cast<MainWindow*>(data);
  // A top-level document the filter stopped: no request left. The hook refuses it and may hand
  // it off; the window stays where it was, without an error page.
  if (blocked_by_filter(error)) {
    const std::string uri = failing_uri ? failing_uri : "";
    (void)w->settings.navigation_hook(uri, uri == w->last_navigation && w->last_navigation_gesture);
    return TRUE;
  }
  // A load the policy cancelled leaves the window where it was, without an error page.
  if (g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
      g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
    return TRUE;
  }
  return FALSE;
}

gboolean child_decide(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
  auto* hooks = static_cast<ChildHooks*>(data);
  const auto allowed = [&](const std::string& uri) {
    return !hooks->options.navigation_filter || hooks->options.navigation_filter(uri);
  };
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const auto uri = request_uri(webkit_navigation_action_get_request(action));
      if (!decided_elsewhere(uri.c_str()) && !allowed(uri)) {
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
  // Refused loads leave the view on its page, without an error page.
  return blocked_by_filter(error) ||
         g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
}

// A decision whose hook threw is refused: the load does not happen.
template <gboolean (*decide)(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer)>
gboolean guarded_decide(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                        gpointer data) {
  gboolean handled = FALSE;
  if (barrier("navigation policy", [&] { handled = decide(view, decision, type, data); return true; }, false))
    return handled;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean main_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri, GError* error, gpointer data) {
  return barrier("load failure", [&] { return main_load_failed_unguarded(view, event, uri, error, data); }, TRUE);
}

}  // namespace

void connect_main_navigation_policy(WebKitWebView* view, MainWindow* window) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(guarded_decide<main_decide>), window);
  g_signal_connect(view, "load-failed", G_CALLBACK(main_load_failed), window);
}

void connect_child_navigation_policy(WebKitWebView* view, ChildHooks* hooks) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(guarded_decide<child_decide>), hooks);
  g_signal_connect(view, "load-failed", G_CALLBACK(child_load_failed), hooks);
}

}  // namespace quorin::platform::gtk
