// The app: scheme that serves the embedded front end, and the UI process's end of the page's
// transport (shell/core/page_transport.h): requests to the router, replies back to the page.

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <unistd.h>

#include <gio/gunixfdlist.h>

#include "config/app_config.h"
#include "shell/core/page_transport.h"
#include "shell/core/transport/shared_reply.h"
#include "shell/core/transport/streamed_reply.h"
#include "shell/gtk/gtk_backend.h"

namespace km::shell {

void GtkBackend::install_app_scheme(WebKitWebContext* web_context) {
  const std::string scheme(config::kAppScheme);
  webkit_web_context_register_uri_scheme(web_context, scheme.c_str(), on_scheme_request, this, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(web_context),
                                                        scheme.c_str());
}

std::optional<std::string> GtkBackend::install_transport_extension(WebKitWebContext* web_context) {
  gchar* exe_dir = g_path_get_dirname(executable_path().c_str());
  const std::string dir = std::string(exe_dir) + "/" + std::string(kWebExtensionFolder);
  g_free(exe_dir);
  const std::string module = dir + "/" + std::string(kWebExtensionModule);
  // Without it the page could not reach the shell at all: better not to start.
  if (!g_file_test(module.c_str(), G_FILE_TEST_IS_REGULAR)) return "the web process extension is missing: " + module;
  webkit_web_context_set_web_extensions_directory(web_context, dir.c_str());
  return std::nullopt;
}

void GtkBackend::install_ipc(WebKitWebView* view) {
  g_signal_connect(view, "user-message-received", G_CALLBACK(on_page_message), this);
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

// A reply on its way to the page, built on the answering thread so that a large reply's copy
// into shared memory never holds up the main loop.
struct OutgoingReply {
  bool ok = false;
  std::string text;  // small replies travel inline
  int fd = -1;       // large ones as a sealed memfd

  OutgoingReply() = default;
  OutgoingReply(const OutgoingReply&) = delete;
  OutgoingReply& operator=(const OutgoingReply&) = delete;
  ~OutgoingReply() {
    if (fd >= 0) close(fd);
  }
};

std::shared_ptr<OutgoingReply> outgoing_reply(const CommandReply& reply) {
  auto out = std::make_shared<OutgoingReply>();
  out->ok = reply.ok;
  // Should shared memory be refused, the text still reaches the page inline, only slower.
  if (json_size(reply) >= kInlineReplyLimit) out->fd = shared_reply_text(reply);
  if (out->fd < 0) out->text = reply.more_json.empty() ? std::string(reply_json(reply)) : whole_json(reply);
  return out;
}

void send_reply(WebKitUserMessage* request, const OutgoingReply& out) {
  WebKitUserMessage* reply = nullptr;
  if (out.fd < 0) {
    reply = webkit_user_message_new(std::string(kInlineReply).c_str(),
                                    g_variant_new("(b@ay)", out.ok, g_variant_new_bytestring(out.text.c_str())));
  } else {
    GUnixFDList* fds = g_unix_fd_list_new();
    // A failed append leaves the index at -1, which the page reads as a transport failure.
    const gint index = g_unix_fd_list_append(fds, out.fd, nullptr);
    reply = webkit_user_message_new_with_fd_list(std::string(kSharedReply).c_str(),
                                                 g_variant_new("(bh)", out.ok, index), fds);
    g_object_unref(fds);
  }
  webkit_user_message_send_reply(request, reply);
}

// Sends the page the reading end of a streamed reply's socket, which it owns until then.
void send_stream(WebKitUserMessage* request, int fd) {
  GUnixFDList* fds = g_unix_fd_list_new();
  const gint index = g_unix_fd_list_append(fds, fd, nullptr);
  close(fd);
  WebKitUserMessage* reply =
      webkit_user_message_new_with_fd_list(std::string(kStreamReply).c_str(), g_variant_new("(h)", index), fds);
  webkit_user_message_send_reply(request, reply);
  g_object_unref(fds);
}

}  // namespace

gboolean GtkBackend::on_page_message(WebKitWebView*, WebKitUserMessage* message, gpointer self_ptr) {
  if (std::string_view(webkit_user_message_get_name(message)) != kInvokeMessage) return FALSE;
  auto* self = static_cast<GtkBackend*>(self_ptr);
  auto request = std::shared_ptr<WebKitUserMessage>(WEBKIT_USER_MESSAGE(g_object_ref(message)), g_object_unref);
  // A long result starts on its way while the command is still writing it.
  auto stream = std::make_shared<StreamedReply>([self, request](int fd) {
    self->post_to_main([request, fd] { send_stream(request.get(), fd); });
  });
  ReplyFn answer = [self, request, stream](CommandReply r) {
    std::optional<CommandReply> whole = stream->finish(std::move(r));
    if (!whole) return;
    std::shared_ptr<OutgoingReply> out = outgoing_reply(*whole);
    self->post_to_main([request, out] { send_reply(request.get(), *out); });
  };
  GVariant* params = webkit_user_message_get_parameters(message);
  if (params == nullptr || !g_variant_is_of_type(params, G_VARIANT_TYPE_BYTESTRING)) {
    answer(refusal("malformed IPC message"));
    return TRUE;
  }
  // The message comes from the web process without its frame: the view's document is what is
  // checked, and the page is the only document the view ever shows (navigation away is refused).
  const char* view_uri = self->view_ ? webkit_web_view_get_uri(self->view_) : nullptr;
  const std::string page = view_uri ? view_uri : "";
  const std::string label = self->context_.windows.front().label;
  self->router_->handle(page, label, g_variant_get_bytestring(params), answer, stream);
  return TRUE;
}

}  // namespace km::shell
