// The app: scheme that serves the embedded front end, and the page's IPC channel to the router.

#include <memory>
#include <string>
#include <utility>

#include "config/app_config.h"
#include "shell/core/bridge_script.h"
#include "shell/gtk/gtk_backend.h"

namespace km::shell {

void GtkBackend::install_app_scheme(WebKitWebContext* web_context) {
  const std::string scheme(config::kAppScheme);
  webkit_web_context_register_uri_scheme(web_context, scheme.c_str(), on_scheme_request, this, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(web_context),
                                                        scheme.c_str());
}

void GtkBackend::install_ipc(WebKitUserContentManager* ucm) {
  const std::string handler(kIpcHandlerName);
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, handler.c_str(), nullptr);
  const std::string signal = "script-message-with-reply-received::" + handler;
  g_signal_connect(ucm, signal.c_str(), G_CALLBACK(on_script_message), this);
}

void GtkBackend::on_scheme_request(WebKitURISchemeRequest* request, gpointer self_ptr) {
  auto* self = static_cast<GtkBackend*>(self_ptr);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (uri == nullptr || !is_app_page_uri(uri)) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "unknown host");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  char* unescaped = g_uri_unescape_string(webkit_uri_scheme_request_get_path(request), nullptr);
  std::optional<ServedAsset> asset;
  if (unescaped != nullptr) {
    asset = serve_asset_request(self->context_.assets, unescaped);
    g_free(unescaped);
  }
  if (!asset) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  auto* bytes = new std::string(std::move(asset->bytes));
  GBytes* gbytes = g_bytes_new_with_free_func(bytes->data(), bytes->size(),
                                              [](gpointer p) { delete static_cast<std::string*>(p); }, bytes);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(gbytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(gbytes)));
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response, asset->content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", asset->content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(gbytes);
}

namespace {

// A reply kept until its command answers; the answer may come from any thread.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* js;
};

}  // namespace

gboolean GtkBackend::on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                       gpointer self_ptr) {
  auto* self = static_cast<GtkBackend*>(self_ptr);
  auto pending = std::shared_ptr<PendingReply>(
      new PendingReply{webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)))},
      [](PendingReply* p) {
        webkit_script_message_reply_unref(p->reply);
        g_object_unref(p->js);
        delete p;
      });
  ReplyFn answer = [self, pending](CommandReply r) {
    std::string envelope = reply_envelope(r);
    self->post_to_main([pending, envelope = std::move(envelope)] {
      JSCValue* text = jsc_value_new_string(pending->js, envelope.c_str());
      webkit_script_message_reply_return_value(pending->reply, text);
      g_object_unref(text);
    });
  };
  if (!jsc_value_is_string(value)) {
    answer(refusal("malformed IPC message"));
    return TRUE;
  }
  // The message arrives serialised, without its frame: the view's document is what is checked,
  // and the page is the only document the view ever shows (navigation away is refused).
  const char* view_uri = self->view_ ? webkit_web_view_get_uri(self->view_) : nullptr;
  const std::string page = view_uri ? view_uri : "";
  char* text = jsc_value_to_string(value);
  const std::string label = self->context_.windows.front().label;
  self->router_->handle(page, label, text ? text : "", answer);
  g_free(text);
  return TRUE;
}

}  // namespace km::shell
