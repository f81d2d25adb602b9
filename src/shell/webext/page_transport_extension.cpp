// The web process side of the page's transport (shell/core/page_transport.h): the function the
// bridge sends its requests through, and each reply handed to the page as UTF-8 parts of its
// JSON text, a streamed one as its frames arrive. It runs in WebKit's sandboxed web process, on
// its main thread only.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gio/gunixfdlist.h>
#include <glib-unix.h>
#include <webkit2/webkit-web-extension.h>

#include "shell/core/page_transport.h"
#include "shell/webext/freed_memory.h"
#include "shell/webext/json_array_parts.h"
#include "shell/webext/reply_frames.h"

namespace {

using km::shell::kAppPagePrefix;

WebKitWebExtension* g_extension = nullptr;

// The page's callbacks of one request, held until its reply arrives. The page may have been
// replaced meanwhile: its old global stays alive while referenced, and a call into it is
// harmless.
struct PendingCall {
  JSCContext* js;
  JSCValue* on_part;
  JSCValue* on_end;
  JSCValue* on_failure;

  ~PendingCall() {
    g_object_unref(on_failure);
    g_object_unref(on_end);
    g_object_unref(on_part);
    g_object_unref(js);
  }
};

// Calls `fn` with the values; false when it threw.
template <typename... Args>
bool call_page(JSCContext* js, JSCValue* fn, Args... args) {
  JSCValue* result = jsc_value_function_call(fn, args..., G_TYPE_NONE);
  if (result != nullptr) g_object_unref(result);
  const bool threw = jsc_context_get_exception(js) != nullptr;
  jsc_context_clear_exception(js);
  return !threw;
}

void fail(const PendingCall& call, const char* text) {
  JSCValue* message = jsc_value_new_string(call.js, text);
  call_page(call.js, call.on_failure, JSC_TYPE_VALUE, message);
  g_object_unref(message);
}

// A buffer of the page's heap that outlives one reply, so that the next reply of about its size
// is copied into memory already mapped in rather than into fresh pages, and allocates nothing in
// the page's heap (an allocation that size often sets off a collection). Only buffers up to
// kKeptBufferBytes are kept; the page that owns it going away drops it. A writer takes it for
// as long as it writes: two streamed replies read side by side each read a frame over several
// turns of the main loop, and in one buffer the second would overwrite the first's frame.
constexpr std::size_t kKeptBufferBytes = 32 * 1024 * 1024;

struct KeptBuffer {
  JSCContext* js = nullptr;
  JSCValue* buffer = nullptr;  // the ArrayBuffer
  std::uint64_t page = 0;      // which document it belongs to: a new one drops it

  void drop() {
    if (buffer != nullptr) g_object_unref(buffer);
    if (js != nullptr) g_object_unref(js);
    buffer = nullptr;
    js = nullptr;
  }
  // The kept buffer, now the caller's (one reference), when it is the context's; else null.
  JSCValue* take(JSCContext* context) {
    if (buffer == nullptr || js != context) return nullptr;
    JSCValue* taken = buffer;
    buffer = nullptr;
    g_object_unref(js);
    js = nullptr;
    return taken;
  }
  // Keeps `array_buffer` of a document of `of_page` (adding a reference), unless one is kept
  // already or the document has gone.
  void give_back(JSCContext* context, JSCValue* array_buffer, std::uint64_t of_page) {
    if (buffer != nullptr || of_page != page) return;
    js = JSC_CONTEXT(g_object_ref(context));
    buffer = JSC_VALUE(g_object_ref(array_buffer));
  }
};

KeptBuffer g_kept;

// The writable bytes of an ArrayBuffer and their number, or null when it holds fewer than `size`.
std::uint8_t* buffer_storage(JSCValue* array_buffer, std::size_t size, std::size_t& length) {
  gsize bytes = 0;
  auto* data = static_cast<std::uint8_t*>(jsc_value_array_buffer_get_data(array_buffer, &bytes));
  length = bytes;
  return data != nullptr && length >= size ? data : nullptr;
}

// Hands the page UTF-8 texts through one buffer of its own heap, which grows to the largest
// part: the page's heap cannot take memory from outside (the web process forbids it), and
// fresh memory is what makes one huge copy slow.
class PartWriter {
 public:
  // `expected` is the size most parts will need: the buffer starts there.
  PartWriter(PendingCall& call, std::size_t expected) : call_(call), expected_(expected), page_(g_kept.page) {}
  PartWriter(const PartWriter&) = delete;
  PartWriter& operator=(const PartWriter&) = delete;
  ~PartWriter() { release(); }

  // Sends `prefix` + `text` + `suffix` as one part; false when the page could not take it.
  bool send(std::string_view prefix, std::string_view text, std::string_view suffix) {
    const std::size_t size = prefix.size() + text.size() + suffix.size();
    std::uint8_t* to = room(size);
    if (to == nullptr) return false;
    std::memcpy(to, prefix.data(), prefix.size());
    std::memcpy(to + prefix.size(), text.data(), text.size());
    std::memcpy(to + prefix.size() + text.size(), suffix.data(), suffix.size());
    return hand(size);
  }

  // Room for a part of `size` bytes, which hand() then sends; null when there can be none.
  std::uint8_t* room(std::size_t size) { return reserve(size) ? storage_ : nullptr; }

  // Sends the first `size` bytes of the room as one part; false when the page could not take it.
  bool hand(std::size_t size) {
    JSCValue* view = jsc_value_new_typed_array_with_buffer(buffer_, JSC_TYPED_ARRAY_UINT8, 0, static_cast<gssize>(size));
    if (view == nullptr) return false;
    const bool taken = call_page(call_.js, call_.on_part, JSC_TYPE_VALUE, view);
    g_object_unref(view);
    return taken;
  }

 private:
  bool reserve(std::size_t size) {
    if (buffer_ != nullptr && size <= capacity_) return true;
    release();
    if (JSCValue* kept = g_kept.take(call_.js)) {
      buffer_ = kept;
      if ((storage_ = buffer_storage(buffer_, size, capacity_)) != nullptr) return true;
      release();
    }
    JSCValue* bytes = jsc_value_new_typed_array(call_.js, JSC_TYPED_ARRAY_UINT8, std::max(size, expected_));
    if (bytes == nullptr) return false;
    buffer_ = jsc_value_typed_array_get_buffer(bytes);
    g_object_unref(bytes);
    storage_ = buffer_storage(buffer_, size, capacity_);
    return storage_ != nullptr;
  }

  // Gives the buffer back for the next reply, or lets it go when it is too large to keep.
  void release() {
    if (buffer_ == nullptr) return;
    if (storage_ != nullptr && capacity_ <= kKeptBufferBytes) g_kept.give_back(call_.js, buffer_, page_);
    g_object_unref(buffer_);
    buffer_ = nullptr;
    storage_ = nullptr;
    capacity_ = 0;
  }

  PendingCall& call_;
  std::size_t expected_;
  JSCValue* buffer_ = nullptr;  // the ArrayBuffer
  std::uint8_t* storage_ = nullptr;
  std::size_t capacity_ = 0;
  const std::uint64_t page_;  // the document the writer began in
};

// True when the text, after any white space, opens an array.
bool opens_array(std::string_view json) {
  const std::size_t first = json.find_first_not_of(" \t\n\r");
  return first != std::string_view::npos && json[first] == '[';
}

// Sends the reply's JSON text: a large array in runs of whole elements, each its own array
// text, which the page joins again; anything else in one part. The runs are looked for on a
// thread of their own while the page parses those already found.
bool send_parts(PendingCall& call, std::string_view json, bool ok) {
  if (json.size() >= km::shell::kSplitReplyBytes && opens_array(json)) {
    km::shell::ArrayPartStream parts(json, km::shell::kReplyPartBytes);
    // A part ends at the first element boundary past kReplyPartBytes.
    PartWriter writer(call, km::shell::kReplyPartBytes + km::shell::kReplyPartBytes / 4);
    while (const auto p = parts.next()) {
      if (!writer.send("[", json.substr(p->begin, p->end - p->begin), "]")) return false;
    }
    return parts.complete() && call_page(call.js, call.on_end, G_TYPE_BOOLEAN, ok, G_TYPE_BOOLEAN, TRUE);
  }
  PartWriter writer(call, json.size());
  if (!writer.send({}, json, {})) return false;
  return call_page(call.js, call.on_end, G_TYPE_BOOLEAN, ok, G_TYPE_BOOLEAN, FALSE);
}

// The memfd of a shared reply, mapped; its size is 0 when it cannot be read.
struct SharedText {
  void* data = MAP_FAILED;
  std::size_t size = 0;
  SharedText() = default;
  SharedText(const SharedText&) = delete;
  SharedText& operator=(const SharedText&) = delete;
  ~SharedText() {
    if (data != MAP_FAILED) munmap(data, size);
  }
  std::string_view text() const { return data == MAP_FAILED ? std::string_view() : std::string_view(static_cast<char*>(data), size); }
};

void map_shared(WebKitUserMessage* reply, gint32 index, SharedText& out) {
  GUnixFDList* fds = webkit_user_message_get_fd_list(reply);
  const int fd = fds != nullptr ? g_unix_fd_list_get(fds, index, nullptr) : -1;
  if (fd < 0) return;
  struct stat st {};
  // Without the shrink seal the sender could cut the file under the mapping.
  const int seals = fcntl(fd, F_GET_SEALS);
  if (seals >= 0 && (seals & F_SEAL_SHRINK) != 0 && fstat(fd, &st) == 0 && st.st_size > 0) {
    out.size = static_cast<std::size_t>(st.st_size);
    out.data = mmap(nullptr, out.size, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, 0);
  }
  close(fd);
}

// A streamed reply on its way in: each frame is handed to the page once it has arrived, and the
// page's other work goes on while the shell is still writing the next.
struct StreamingCall {
  std::unique_ptr<PendingCall> call;
  int fd;
  PartWriter writer{*call, km::shell::kReplyPartBytes};
  km::shell::ReplyFrameReader reader;

  StreamingCall(std::unique_ptr<PendingCall> pending, int socket) : call(std::move(pending)), fd(socket) {}
  StreamingCall(const StreamingCall&) = delete;
  StreamingCall& operator=(const StreamingCall&) = delete;
  ~StreamingCall() { close(fd); }
};

// One frame a turn of the main loop: the page parses each part the moment it is handed over, and
// between two parts of a long reply it draws, runs its timers and answers the pointer, instead of
// parsing every part already on the socket in one go.
gboolean on_stream_readable(gint fd, GIOCondition, gpointer data) {
  using Step = km::shell::ReplyFrameReader::Step;
  auto& streaming = *static_cast<StreamingCall*>(data);
  PendingCall& call = *streaming.call;
  const auto room = [&streaming](std::size_t size) { return reinterpret_cast<char*>(streaming.writer.room(size)); };
  const Step step = streaming.reader.read(fd, room);
  if (step == Step::Waiting) return G_SOURCE_CONTINUE;
  if (step == Step::Part && streaming.writer.hand(streaming.reader.text_size())) return G_SOURCE_CONTINUE;
  bool ended = false;
  if (step == Step::End) ended = call_page(call.js, call.on_end, G_TYPE_BOOLEAN, TRUE, G_TYPE_BOOLEAN, TRUE);
  if (step == Step::Error) {
    ended = streaming.writer.hand(streaming.reader.text_size()) &&
            call_page(call.js, call.on_end, G_TYPE_BOOLEAN, FALSE, G_TYPE_BOOLEAN, FALSE);
  }
  if (!ended) fail(call, "malformed IPC reply");
  return G_SOURCE_REMOVE;
}

// Reads the streamed reply on the socket `fd`, which it takes; false when it cannot.
bool read_stream(std::unique_ptr<PendingCall>& call, int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
    close(fd);
    return false;
  }
  auto* streaming = new StreamingCall(std::move(call), fd);
  // Below the web view's timers and drawing, which would otherwise wait while frames keep coming.
  g_unix_fd_add_full(G_PRIORITY_DEFAULT_IDLE, fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                     on_stream_readable, streaming, [](gpointer p) { delete static_cast<StreamingCall*>(p); });
  return true;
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
  bool sent = false;
  if (params != nullptr && name == km::shell::kInlineReply && g_variant_is_of_type(params, G_VARIANT_TYPE("(bay)"))) {
    gboolean ok = FALSE;
    GVariant* bytes = nullptr;
    g_variant_get(params, "(b@ay)", &ok, &bytes);
    gsize size = 0;
    const char* text = static_cast<const char*>(g_variant_get_fixed_array(bytes, &size, 1));
    // A bytestring ends in a NUL that is not part of the text.
    if (size > 0) sent = send_parts(*call, std::string_view(text, size - 1), ok);
    g_variant_unref(bytes);
  } else if (params != nullptr && name == km::shell::kSharedReply && g_variant_is_of_type(params, G_VARIANT_TYPE("(bh)"))) {
    gboolean ok = FALSE;
    gint32 index = -1;
    g_variant_get(params, "(bh)", &ok, &index);
    SharedText shared;
    map_shared(reply, index, shared);
    if (shared.size > 0 && shared.data != MAP_FAILED) sent = send_parts(*call, shared.text(), ok);
  } else if (params != nullptr && name == km::shell::kStreamReply &&
             g_variant_is_of_type(params, G_VARIANT_TYPE("(h)"))) {
    gint32 index = -1;
    g_variant_get(params, "(h)", &index);
    GUnixFDList* fds = webkit_user_message_get_fd_list(reply);
    const int fd = fds != nullptr ? g_unix_fd_list_get(fds, index, nullptr) : -1;
    if (fd >= 0 && read_stream(call, fd)) {
      g_object_unref(reply);
      return;
    }
  }
  g_object_unref(reply);
  if (!sent) fail(*call, "malformed IPC reply");
}

// send(requestText, onPart, onEnd, onFailure), as the page calls it.
void send_request(JSCValue* text, JSCValue* on_part, JSCValue* on_end, JSCValue* on_failure, gpointer page_id) {
  JSCContext* js = jsc_value_get_context(text);
  WebKitWebPage* page =
      g_extension ? webkit_web_extension_get_page(g_extension, reinterpret_cast<std::uintptr_t>(page_id)) : nullptr;
  if (page == nullptr || !jsc_value_is_string(text) || !jsc_value_is_function(on_part) ||
      !jsc_value_is_function(on_end) || !jsc_value_is_function(on_failure)) {
    jsc_context_throw(js, "IPC bridge unavailable");
    return;
  }
  gchar* request = jsc_value_to_string(text);
  WebKitUserMessage* message =
      webkit_user_message_new(std::string(km::shell::kInvokeMessage).c_str(), g_variant_new_bytestring(request));
  g_free(request);
  auto* call = new PendingCall{JSC_CONTEXT(g_object_ref(js)), JSC_VALUE(g_object_ref(on_part)),
                               JSC_VALUE(g_object_ref(on_end)), JSC_VALUE(g_object_ref(on_failure))};
  webkit_web_page_send_message_to_view(page, message, nullptr, on_reply, call);
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame)) return;
  g_kept.drop();
  ++g_kept.page;
  const char* uri = webkit_frame_get_uri(frame);
  if (uri == nullptr || !std::string_view(uri).starts_with(kAppPagePrefix)) return;
  JSCContext* js = webkit_frame_get_js_context_for_script_world(frame, world);
  const auto page_id = static_cast<std::uintptr_t>(webkit_web_page_get_id(page));
  JSCValue* fn =
      jsc_value_new_function(js, nullptr, G_CALLBACK(send_request), reinterpret_cast<gpointer>(page_id), nullptr,
                             G_TYPE_NONE, 4, JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE);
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
  km::shell::keep_free_memory_longer();
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                   nullptr);
}
