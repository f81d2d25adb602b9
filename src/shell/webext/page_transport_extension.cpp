// The web process side of the page's transport (shell/core/page_transport.h): the function the
// bridge sends its requests through, and each reply handed to the page as the bytes of its
// envelope. It runs in WebKit's sandboxed web process, on its main thread only.

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gio/gunixfdlist.h>
#include <webkit2/webkit-web-extension.h>

#include "shell/core/page_transport.h"

namespace {

using km::shell::kAppPagePrefix;

WebKitWebExtension* g_extension = nullptr;

// The page's two callbacks of one request, held until its reply arrives. The page may have
// been replaced meanwhile: its old global stays alive while referenced, and a call into it is
// harmless.
struct PendingCall {
  JSCContext* js;
  JSCValue* on_envelope;
  JSCValue* on_failure;

  ~PendingCall() {
    g_object_unref(on_failure);
    g_object_unref(on_envelope);
    g_object_unref(js);
  }
};

void call_page(JSCContext* js, JSCValue* fn, JSCValue* arg) {
  JSCValue* result = jsc_value_function_call(fn, JSC_TYPE_VALUE, arg, G_TYPE_NONE);
  if (result != nullptr) g_object_unref(result);
  jsc_context_clear_exception(js);
}

void fail(const PendingCall& call, const char* text) {
  JSCValue* message = jsc_value_new_string(call.js, text);
  call_page(call.js, call.on_failure, message);
  g_object_unref(message);
}

// A Uint8Array of `size` bytes in the page's own heap, and its storage. The page's heap cannot
// take memory from outside (the web process forbids it), so each reply is copied in once.
JSCValue* page_bytes(JSCContext* js, std::size_t size, std::uint8_t*& storage) {
  JSCValue* bytes = jsc_value_new_typed_array(js, JSC_TYPED_ARRAY_UINT8, size);
  gsize length = 0;
  storage = bytes != nullptr ? static_cast<std::uint8_t*>(jsc_value_typed_array_get_data(bytes, &length)) : nullptr;
  if (storage == nullptr && size > 0) {
    if (bytes != nullptr) g_object_unref(bytes);
    jsc_context_clear_exception(js);
    return nullptr;
  }
  return bytes;
}

// The envelope of a shared reply, read from its memfd; nullptr when the reply is not as
// promised or cannot be read.
JSCValue* shared_envelope(JSCContext* js, WebKitUserMessage* reply, GVariant* params) {
  GUnixFDList* fds = webkit_user_message_get_fd_list(reply);
  if (fds == nullptr) return nullptr;
  const int fd = g_unix_fd_list_get(fds, g_variant_get_handle(params), nullptr);
  if (fd < 0) return nullptr;
  JSCValue* bytes = nullptr;
  struct stat st {};
  std::uint8_t* storage = nullptr;
  if (fstat(fd, &st) == 0 && st.st_size > 0 && (bytes = page_bytes(js, static_cast<std::size_t>(st.st_size), storage))) {
    const auto size = static_cast<std::size_t>(st.st_size);
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = pread(fd, storage + done, size - done, static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    if (done != size) {
      g_object_unref(bytes);
      bytes = nullptr;
    }
  }
  close(fd);
  return bytes;
}

// The envelope of an inline reply.
JSCValue* inline_envelope(JSCContext* js, GVariant* params) {
  gsize size = 0;
  const void* data = g_variant_get_fixed_array(params, &size, 1);
  // A bytestring's bytes end in a NUL that is not part of the text.
  if (size == 0) return nullptr;
  std::uint8_t* storage = nullptr;
  JSCValue* bytes = page_bytes(js, size - 1, storage);
  if (bytes != nullptr && size > 1) std::memcpy(storage, data, size - 1);
  return bytes;
}

void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingCall> call(static_cast<PendingCall*>(data));
  GError* error = nullptr;
  WebKitUserMessage* reply = webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error);
  if (reply == nullptr) {
    fail(*call, error != nullptr ? error->message : "IPC reply lost");
    if (error != nullptr) g_error_free(error);
    return;
  }
  const std::string_view name = webkit_user_message_get_name(reply);
  GVariant* params = webkit_user_message_get_parameters(reply);
  JSCValue* envelope = nullptr;
  if (params != nullptr && name == km::shell::kInlineReply && g_variant_is_of_type(params, G_VARIANT_TYPE_BYTESTRING)) {
    envelope = inline_envelope(call->js, params);
  } else if (params != nullptr && name == km::shell::kSharedReply && g_variant_is_of_type(params, G_VARIANT_TYPE_HANDLE)) {
    envelope = shared_envelope(call->js, reply, params);
  }
  g_object_unref(reply);
  if (envelope == nullptr) {
    fail(*call, "malformed IPC reply");
    return;
  }
  call_page(call->js, call->on_envelope, envelope);
  g_object_unref(envelope);
}

// send(requestText, onEnvelope, onFailure), as the page calls it.
void send_request(JSCValue* text, JSCValue* on_envelope, JSCValue* on_failure, gpointer page_id) {
  JSCContext* js = jsc_value_get_context(text);
  WebKitWebPage* page =
      g_extension ? webkit_web_extension_get_page(g_extension, reinterpret_cast<std::uintptr_t>(page_id)) : nullptr;
  if (page == nullptr || !jsc_value_is_string(text) || !jsc_value_is_function(on_envelope) ||
      !jsc_value_is_function(on_failure)) {
    jsc_context_throw(js, "IPC bridge unavailable");
    return;
  }
  gchar* request = jsc_value_to_string(text);
  WebKitUserMessage* message =
      webkit_user_message_new(std::string(km::shell::kInvokeMessage).c_str(), g_variant_new_bytestring(request));
  g_free(request);
  auto* call = new PendingCall{JSC_CONTEXT(g_object_ref(js)), JSC_VALUE(g_object_ref(on_envelope)),
                               JSC_VALUE(g_object_ref(on_failure))};
  webkit_web_page_send_message_to_view(page, message, nullptr, on_reply, call);
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame)) return;
  const char* uri = webkit_frame_get_uri(frame);
  if (uri == nullptr || !std::string_view(uri).starts_with(kAppPagePrefix)) return;
  JSCContext* js = webkit_frame_get_js_context_for_script_world(frame, world);
  const auto page_id = static_cast<std::uintptr_t>(webkit_web_page_get_id(page));
  JSCValue* fn = jsc_value_new_function(js, nullptr, G_CALLBACK(send_request), reinterpret_cast<gpointer>(page_id),
                                        nullptr, G_TYPE_NONE, 3, JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE);
  JSCValue* global = jsc_context_get_global_object(js);
  // Configurable, so that the bridge can take it off the window again.
  jsc_value_object_define_property_data(global, std::string(km::shell::kTransportGlobal).c_str(),
                                        JSC_VALUE_PROPERTY_CONFIGURABLE, fn);
  g_object_unref(global);
  g_object_unref(fn);
  g_object_unref(js);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_extension = extension;
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                   nullptr);
}
