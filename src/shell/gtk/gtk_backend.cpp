// The GTK 3 and WebKitGTK 4.1 backend. Every GTK and WebKit call happens on the main thread;
// work from other threads reaches it through post_to_main.

#include <clocale>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <sys/utsname.h>
#include <unistd.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "config/app_config.h"
#include "shell/backend.h"
#include "shell/core/bridge_script.h"

namespace km::shell {
namespace {

std::string executable_path() {
  std::string buf(4096, '\0');
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return {};
  buf.resize(static_cast<std::size_t>(n));
  return buf;
}

struct GErrorText {
  GError* error = nullptr;
  ~GErrorText() {
    if (error) g_error_free(error);
  }
  std::string text() const { return error ? error->message : "unknown error"; }
};

gboolean run_posted(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void delete_posted(gpointer data) { delete static_cast<std::function<void()>*>(data); }

std::string extension_pattern(const std::string& ext) {
  if (ext == "*") return "*";
  std::string p = "*.";
  for (char c : ext) {
    const char lower = static_cast<char>(g_ascii_tolower(c)), upper = static_cast<char>(g_ascii_toupper(c));
    if (lower == upper) {
      p += c;
    } else {
      p += '[';
      p += lower;
      p += upper;
      p += ']';
    }
  }
  return p;
}

void add_filters(GtkFileChooser* chooser, const std::vector<DialogFilter>& filters) {
  for (const auto& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& ext : f.extensions) gtk_file_filter_add_pattern(filter, extension_pattern(ext).c_str());
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

class GtkBackend final : public ShellBackend {
 public:
  explicit GtkBackend(BackendOptions options) : options_(options) {}

  std::optional<std::string> run(Context context, const IpcRouter& router, EventHub& events) override;

  void open_dialog(const OpenDialogOptions& o,
                   std::function<void(std::optional<std::vector<std::string>>)> done) override;
  void save_dialog(const SaveDialogOptions& o, std::function<void(std::optional<std::string>)> done) override;
  void message_dialog(const MessageDialogOptions& o, std::function<void(bool)> done) override;
  std::string open_uri(const std::string& url) override;
  void reveal_item(const std::string& path, std::function<void(std::string)> done) override;
  void run_page_script(const std::string& script) override;
  void restart() override;
  void exit(int code) override;
  std::string posix_locale() override;
  FolderInputs folder_inputs() override;
  std::string os_version() override;
  void post_to_main(std::function<void()> fn) override;

 private:
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
  static WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer self);
  static gboolean on_drag_motion(GtkWidget*, GdkDragContext*, gint x, gint y, guint time, gpointer self);
  static void on_drag_data_received(GtkWidget*, GdkDragContext*, gint x, gint y, GtkSelectionData* data, guint info,
                                    guint time, gpointer self);
  static void on_drag_leave(GtkWidget*, GdkDragContext*, guint time, gpointer self);
  static gboolean on_drag_drop(GtkWidget*, GdkDragContext*, gint x, gint y, guint time, gpointer self);
  static gboolean on_deferred_leave(gpointer self);

  void emit_drag(DragDropKind kind, const std::vector<std::string>& paths, double x, double y);

  BackendOptions options_;
  Context context_;
  const IpcRouter* router_ = nullptr;
  EventHub* events_ = nullptr;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GdkPixbuf* icon_ = nullptr;

  // The file drag in progress over the web view.
  bool drag_active_ = false;
  std::vector<std::string> drag_paths_;
  bool dropping_ = false;
  double drag_x_ = 0, drag_y_ = 0;
  guint leave_source_ = 0;
};

std::optional<std::string> GtkBackend::run(Context context, const IpcRouter& router, EventHub& events) {
  context_ = std::move(context);
  router_ = &router;
  events_ = &events;
  if (context_.windows.empty()) return std::string("no window is configured");
  const WindowConfig& wc = context_.windows.front();

  if (!gtk_init_check(nullptr, nullptr)) return std::string("cannot open the display");
  // Numbers are formatted locale-free everywhere, but GTK sets the process locale; messages
  // follow the user's language while numeric conversions stay in the C locale.
  std::setlocale(LC_NUMERIC, "C");

  FolderInputs folders = folder_inputs();
  auto data_dir = resolve_base_directory(BaseDirectory::AppData, folders);
  auto cache_dir = resolve_base_directory(BaseDirectory::AppCache, folders);
  if (!data_dir || !cache_dir) return std::string("cannot resolve the application data folder");
  const std::string web_data = *data_dir + "/webview";
  const std::string web_cache = *cache_dir + "/webview";

  WebKitWebsiteDataManager* manager = wc.incognito
      ? webkit_website_data_manager_new_ephemeral()
      : webkit_website_data_manager_new("base-data-directory", web_data.c_str(), "base-cache-directory",
                                        web_cache.c_str(), nullptr);
  WebKitWebContext* web_context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  webkit_web_context_set_sandbox_enabled(web_context, TRUE);
  webkit_web_context_register_uri_scheme(web_context, std::string(config::kAppScheme).c_str(), on_scheme_request, this,
                                         nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(web_context),
                                                        std::string(config::kAppScheme).c_str());
  if (options_.automation) {
    webkit_web_context_set_automation_allowed(web_context, TRUE);
    g_signal_connect(web_context, "automation-started", G_CALLBACK(on_automation_started), this);
  }

  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  const char* allow_list[] = {"app://*/*", nullptr};
  for (const auto& script : context_.init_scripts) {
    WebKitUserScript* us = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
    webkit_user_content_manager_add_script(ucm, us);
    webkit_user_script_unref(us);
  }
  const std::string handler(kIpcHandlerName);
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, handler.c_str(), nullptr);
  const std::string signal = "script-message-with-reply-received::" + handler;
  g_signal_connect(ucm, signal.c_str(), G_CALLBACK(on_script_message), this);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_user_agent(settings, wc.user_agent.c_str());
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager", ucm,
                                       "settings", settings, "is-controlled-by-automation",
                                       options_.automation ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  g_object_unref(ucm);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  if (wc.drag_drop_enabled) {
    g_signal_connect(view_, "drag-motion", G_CALLBACK(on_drag_motion), this);
    g_signal_connect(view_, "drag-data-received", G_CALLBACK(on_drag_data_received), this);
    g_signal_connect(view_, "drag-leave", G_CALLBACK(on_drag_leave), this);
    g_signal_connect(view_, "drag-drop", G_CALLBACK(on_drag_drop), this);
  }

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), wc.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), wc.width, wc.height);
  GdkGeometry hints{};
  hints.min_width = wc.min_width;
  hints.min_height = wc.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
  const WindowIcon& icon = context_.default_icon;
  if (icon.width > 0 && icon.rgba.size() == static_cast<std::size_t>(icon.width) * icon.height * 4) {
    icon_ = gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height,
                                     icon.width * 4, nullptr, nullptr);
    gtk_window_set_default_icon(icon_);
    gtk_window_set_icon(GTK_WINDOW(window_), icon_);
  }
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_signal_connect(window_, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  // window.close() (and an automation session that ends) closes the main window, which ends
  // the application like any other close.
  g_signal_connect(view_, "close", G_CALLBACK(+[](WebKitWebView*, gpointer self_ptr) {
                     auto* self = static_cast<GtkBackend*>(self_ptr);
                     if (self->window_ != nullptr) gtk_widget_destroy(self->window_);
                   }),
                   this);

  const std::string start = std::string(config::kAppOrigin) + "/" + wc.url;
  webkit_web_view_load_uri(view_, start.c_str());
  gtk_widget_show_all(window_);
  gtk_widget_grab_focus(GTK_WIDGET(view_));

  gtk_main();

  view_ = nullptr;
  window_ = nullptr;
  if (icon_) g_object_unref(icon_);
  icon_ = nullptr;
  g_object_unref(web_context);
  return std::nullopt;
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

// A reply kept until its command answers; the answer may come from any thread.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* js;
};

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

void GtkBackend::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self_ptr) {
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<GtkBackend*>(self_ptr)->events_->clear();
}

void GtkBackend::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self_ptr) {
  auto* self = static_cast<GtkBackend*>(self_ptr);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, self->context_.product_name.c_str());
  webkit_application_info_set_version(info, static_cast<guint64>(self->context_.package.major),
                                      static_cast<guint64>(self->context_.package.minor),
                                      static_cast<guint64>(self->context_.package.patch));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), self);
}

WebKitWebView* GtkBackend::on_automation_create_web_view(WebKitAutomationSession*, gpointer self_ptr) {
  return static_cast<GtkBackend*>(self_ptr)->view_;
}

void GtkBackend::emit_drag(DragDropKind kind, const std::vector<std::string>& paths, double x, double y) {
  if (!events_->has_listeners(kDragDropEvent)) return;
  run_page_script(event_delivery_script(kDragDropEvent, drag_drop_payload(kind, paths, x, y)));
}

gboolean GtkBackend::on_drag_motion(GtkWidget*, GdkDragContext*, gint x, gint y, guint, gpointer self_ptr) {
  auto* self = static_cast<GtkBackend*>(self_ptr);
  self->drag_x_ = x;
  self->drag_y_ = y;
  if (self->leave_source_ != 0) {
    g_source_remove(self->leave_source_);
    self->leave_source_ = 0;
  }
  // WebKit asks for the dragged data itself on the first motion; its answer reaches
  // on_drag_data_received too. Asking a second time here would stall the drag.
  if (self->drag_active_) self->emit_drag(DragDropKind::Over, {}, x, y);
  return FALSE;
}

void GtkBackend::on_drag_data_received(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint,
                                       gpointer self_ptr) {
  auto* self = static_cast<GtkBackend*>(self_ptr);
  std::vector<std::string> paths;
  if (gchar** uris = gtk_selection_data_get_uris(data)) {
    for (gchar** u = uris; *u != nullptr; ++u) {
      if (gchar* path = g_filename_from_uri(*u, nullptr, nullptr)) {
        paths.emplace_back(path);
        g_free(path);
      }
    }
    g_strfreev(uris);
  }
  if (self->dropping_) {
    self->dropping_ = false;
    self->drag_active_ = false;
    self->drag_paths_.clear();
    self->emit_drag(DragDropKind::Drop, paths, self->drag_x_, self->drag_y_);
  } else if (!self->drag_active_) {
    self->drag_active_ = true;
    self->drag_paths_ = paths;
    self->emit_drag(DragDropKind::Enter, paths, self->drag_x_, self->drag_y_);
  }
}

gboolean GtkBackend::on_deferred_leave(gpointer self_ptr) {
  auto* self = static_cast<GtkBackend*>(self_ptr);
  self->leave_source_ = 0;
  if (self->dropping_) return G_SOURCE_REMOVE;
  const bool was_active = self->drag_active_;
  self->drag_active_ = false;
  self->drag_paths_.clear();
  if (was_active) self->emit_drag(DragDropKind::Leave, {}, 0, 0);
  return G_SOURCE_REMOVE;
}

void GtkBackend::on_drag_leave(GtkWidget*, GdkDragContext*, guint, gpointer self_ptr) {
  auto* self = static_cast<GtkBackend*>(self_ptr);
  // GTK sends drag-leave just before drag-drop; wait a moment to tell a drop from a real leave.
  if (self->leave_source_ == 0) self->leave_source_ = g_timeout_add(60, on_deferred_leave, self);
}

gboolean GtkBackend::on_drag_drop(GtkWidget*, GdkDragContext*, gint x, gint y, guint, gpointer self_ptr) {
  auto* self = static_cast<GtkBackend*>(self_ptr);
  if (self->leave_source_ != 0) {
    g_source_remove(self->leave_source_);
    self->leave_source_ = 0;
  }
  self->drag_x_ = x;
  self->drag_y_ = y;
  if (self->drag_active_) {
    // WebKit does not fetch the data again for the drop: the paths are those of the drag.
    std::vector<std::string> paths = std::move(self->drag_paths_);
    self->drag_paths_.clear();
    self->drag_active_ = false;
    self->emit_drag(DragDropKind::Drop, paths, x, y);
  } else {
    self->dropping_ = true;
  }
  return FALSE;
}

// ---- platform services

struct OpenDialogState {
  std::function<void(std::optional<std::vector<std::string>>)> done;
};

void GtkBackend::open_dialog(const OpenDialogOptions& o,
                             std::function<void(std::optional<std::vector<std::string>>)> done) {
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      o.title.empty() ? nullptr : o.title.c_str(), GTK_WINDOW(window_),
      o.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, o.multiple ? TRUE : FALSE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  if (!o.directory) add_filters(chooser, o.filters);
  if (!o.default_path.empty()) {
    if (g_file_test(o.default_path.c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(chooser, o.default_path.c_str());
    } else {
      gtk_file_chooser_set_filename(chooser, o.default_path.c_str());
    }
  }
  auto* state = new OpenDialogState{std::move(done)};
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
                     std::unique_ptr<OpenDialogState> s(static_cast<OpenDialogState*>(data));
                     std::optional<std::vector<std::string>> picked;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       picked.emplace();
                       GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(d));
                       for (GSList* f = files; f != nullptr; f = f->next) {
                         picked->emplace_back(static_cast<char*>(f->data));
                         g_free(f->data);
                       }
                       g_slist_free(files);
                     }
                     g_object_unref(d);
                     s->done(std::move(picked));
                   }),
                   state);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

struct SaveDialogState {
  std::function<void(std::optional<std::string>)> done;
};

void GtkBackend::save_dialog(const SaveDialogOptions& o, std::function<void(std::optional<std::string>)> done) {
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(o.title.empty() ? nullptr : o.title.c_str(),
                                                             GTK_WINDOW(window_), GTK_FILE_CHOOSER_ACTION_SAVE,
                                                             nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  add_filters(chooser, o.filters);
  if (!o.default_path.empty()) {
    if (g_file_test(o.default_path.c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(chooser, o.default_path.c_str());
    } else {
      gchar* dir = g_path_get_dirname(o.default_path.c_str());
      gchar* base = g_path_get_basename(o.default_path.c_str());
      if (g_path_is_absolute(o.default_path.c_str())) gtk_file_chooser_set_current_folder(chooser, dir);
      gtk_file_chooser_set_current_name(chooser, base);
      g_free(dir);
      g_free(base);
    }
  }
  auto* state = new SaveDialogState{std::move(done)};
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
                     std::unique_ptr<SaveDialogState> s(static_cast<SaveDialogState*>(data));
                     std::optional<std::string> picked;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d))) {
                         picked = name;
                         g_free(name);
                       }
                     }
                     g_object_unref(d);
                     s->done(std::move(picked));
                   }),
                   state);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

struct MessageDialogState {
  std::function<void(bool)> done;
};

void GtkBackend::message_dialog(const MessageDialogOptions& o, std::function<void(bool)> done) {
  const GtkMessageType type = o.kind == MessageKind::Error     ? GTK_MESSAGE_ERROR
                              : o.kind == MessageKind::Warning ? GTK_MESSAGE_WARNING
                              : o.ask                          ? GTK_MESSAGE_QUESTION
                                                               : GTK_MESSAGE_INFO;
  GtkWidget* dialog = gtk_message_dialog_new(GTK_WINDOW(window_), GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s",
                                             o.message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), o.title.empty() ? context_.product_name.c_str() : o.title.c_str());
  if (o.ask) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), o.cancel_label.empty() ? "_Cancel" : o.cancel_label.c_str(),
                          GTK_RESPONSE_CANCEL);
  }
  gtk_dialog_add_button(GTK_DIALOG(dialog), o.ok_label.empty() ? "_OK" : o.ok_label.c_str(), GTK_RESPONSE_OK);
  auto* state = new MessageDialogState{std::move(done)};
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
                     std::unique_ptr<MessageDialogState> s(static_cast<MessageDialogState*>(data));
                     gtk_widget_destroy(GTK_WIDGET(d));
                     s->done(response == GTK_RESPONSE_OK);
                   }),
                   state);
  gtk_widget_show_all(dialog);
}

std::string GtkBackend::open_uri(const std::string& url) {
  GErrorText err;
  if (!gtk_show_uri_on_window(window_ ? GTK_WINDOW(window_) : nullptr, url.c_str(), GDK_CURRENT_TIME, &err.error)) {
    return "Cannot open " + url + ": " + err.text();
  }
  return {};
}

struct RevealState {
  std::function<void(std::string)> done;
  std::string path;
  GtkBackend* self;
};

void GtkBackend::reveal_item(const std::string& path, std::function<void(std::string)> done) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (uri == nullptr) return done("Not a local path: " + path);
  const gchar* uris[] = {uri, nullptr};
  GVariant* params = g_variant_new("(^ass)", uris, "");
  g_free(uri);
  auto* state = new RevealState{std::move(done), path, this};
  g_dbus_connection_call(
      g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr), "org.freedesktop.FileManager1",
      "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1", "ShowItems", params, nullptr,
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
      +[](GObject* source, GAsyncResult* res, gpointer data) {
        std::unique_ptr<RevealState> s(static_cast<RevealState*>(data));
        GErrorText err;
        GVariant* result = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &err.error);
        g_object_unref(source);
        if (result != nullptr) {
          g_variant_unref(result);
          return s->done({});
        }
        // No file manager on the bus: open the containing folder instead.
        gchar* dir = g_path_get_dirname(s->path.c_str());
        gchar* dir_uri = g_filename_to_uri(dir, nullptr, nullptr);
        std::string error = dir_uri ? s->self->open_uri(dir_uri) : "Cannot reveal " + s->path;
        g_free(dir);
        g_free(dir_uri);
        s->done(error);
      },
      state);
}

void GtkBackend::run_page_script(const std::string& script) {
  if (view_ == nullptr) return;
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

void GtkBackend::restart() {
  // A new process rather than exec: exec would hand the web process's descriptors on.
  const std::string exe = executable_path();
  gchar* argv[] = {const_cast<gchar*>(exe.c_str()), nullptr};
  GErrorText err;
  if (exe.empty() || !g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &err.error)) {
    return;
  }
  if (window_ != nullptr) gtk_widget_destroy(window_);
}

void GtkBackend::exit(int code) { std::exit(code); }

std::string GtkBackend::posix_locale() {
  const char* name = std::setlocale(LC_MESSAGES, nullptr);
  return name ? name : "";
}

FolderInputs GtkBackend::folder_inputs() {
  FolderInputs in;
  auto text = [](const char* s) { return s ? std::string(s) : std::string(); };
  in.home = text(g_get_home_dir());
  in.xdg_data_home = text(g_get_user_data_dir());
  in.xdg_config_home = text(g_get_user_config_dir());
  in.xdg_cache_home = text(g_get_user_cache_dir());
  in.documents = text(g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS));
  in.downloads = text(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD));
  in.desktop = text(g_get_user_special_dir(G_USER_DIRECTORY_DESKTOP));
  in.temp = text(g_get_tmp_dir());
  in.executable = executable_path();
  return in;
}

std::string GtkBackend::os_version() {
  struct utsname u {};
  return uname(&u) == 0 ? std::string(u.release) : std::string();
}

void GtkBackend::post_to_main(std::function<void()> fn) {
  g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new std::function<void()>(std::move(fn)), delete_posted);
}

}  // namespace

std::unique_ptr<ShellBackend> make_gtk_backend(BackendOptions options) {
  return std::make_unique<GtkBackend>(options);
}

}  // namespace km::shell
