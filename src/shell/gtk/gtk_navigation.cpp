// The page never leaves the application's origin: other navigations are refused, and a link
// the user chose opens in the system's handler when the opener's scope allows it.

#include <string>

#include "shell/gtk/gtk_backend.h"

namespace km::shell {

void GtkBackend::install_navigation_policy(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
}

gboolean GtkBackend::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                      gpointer self_ptr) {
  auto* self = static_cast<GtkBackend*>(self_ptr);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string target = uri ? uri : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      (is_app_page_uri(target) || target == "about:blank")) {
    return FALSE;
  }
  webkit_policy_decision_ignore(decision);
  // Leaving the application's page is never allowed; a link the user chose opens outside.
  if (webkit_navigation_action_is_user_gesture(action) && opener_scope_allows(self->context_.permissions, target)) {
    self->open_uri(target);
  }
  return TRUE;
}

}  // namespace km::shell
