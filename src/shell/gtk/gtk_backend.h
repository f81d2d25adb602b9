#pragma once

// The GTK 3 and WebKitGTK 4.1 backend, shared by the files that implement it: the window
// (gtk_window.cpp), the app: scheme and the page's IPC (gtk_ipc.cpp), the navigation policy
// (gtk_navigation.cpp), the recovery from a dead web process (gtk_recovery.cpp), the native
// dialogs (gtk_dialogs.cpp), file drag and drop (gtk_drag_drop.cpp) and the remaining system
// services (gtk_backend.cpp). Every GTK and WebKit call happens on the main thread; work from
// other threads reaches it through post_to_main.
//
// The web view composites through OpenGL only where a GPU renders (shell/core/rendering_mode.h);
// KM_COMPOSITING=on or off in the environment forces one mode.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/backend.h"
#include "shell/core/view_restarts.h"

namespace km::shell {

class GtkBackend final : public ShellBackend {
 public:
  explicit GtkBackend(BackendOptions options) : options_(options) {}

  std::optional<std::string> run(Context context, const IpcRouter& router, EventHub& events, SetupHook setup) override;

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
  // The parts run() puts together, in this order; an error text when the web context cannot be
  // made.
  std::optional<std::string> make_web_context(const WindowConfig& wc, WebKitWebContext*& out);
  void make_web_view(WebKitWebContext* web_context, const WindowConfig& wc);
  void make_window(const WindowConfig& wc);

  // Each connects its part's handlers; called once by run() before the page loads.
  void install_app_scheme(WebKitWebContext* web_context);
  void install_ipc(WebKitWebView* view);
  // Points the web context at the web process extension beside the executable; an error text
  // when it is not there.
  std::optional<std::string> install_transport_extension(WebKitWebContext* web_context);
  void install_navigation_policy(WebKitWebView* view);
  void install_drag_drop(WebKitWebView* view);
  void install_recovery(WebKitWebView* view);

  // After a death of the web process (gtk_recovery.cpp): the page again, marked as restarted;
  // or, when it died again at once, a plain message with a button that restarts it by hand.
  void restart_view();
  void show_stopped_view();
  void drop_stopped_view();

  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_page_message(WebKitWebView*, WebKitUserMessage* message, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
  static void on_restart_clicked(GtkButton*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
  static WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer self);
  static gboolean on_drag_motion(GtkWidget*, GdkDragContext*, gint x, gint y, guint time, gpointer self);
  static void on_drag_data_received(GtkWidget*, GdkDragContext*, gint x, gint y, GtkSelectionData* data, guint info,
                                    guint time, gpointer self);
  static void on_drag_leave(GtkWidget*, GdkDragContext*, guint time, gpointer self);
  static gboolean on_drag_drop(GtkWidget*, GdkDragContext*, gint x, gint y, guint time, gpointer self);
  static gboolean on_deferred_leave(gpointer self);

  void emit_drag(DragDropKind kind, const DraggedFiles& files, double x, double y);

  BackendOptions options_;
  Context context_;
  const IpcRouter* router_ = nullptr;
  EventHub* events_ = nullptr;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GdkPixbuf* icon_ = nullptr;
  std::string page_uri_;  // the first document

  ViewRestarts restarts_;
  // While the view is stopped: the message shown in its place; the view is then held here, out
  // of the window.
  GtkWidget* stopped_ = nullptr;

  // The file drag in progress over the web view.
  bool drag_active_ = false;
  DraggedFiles drag_files_;
  bool dropping_ = false;
  double drag_x_ = 0, drag_y_ = 0;
  guint leave_source_ = 0;
};

// The path of the running executable, or empty when /proc does not tell it.
std::string executable_path();

// Frees a GError when it goes out of scope.
struct GErrorText {
  GError* error = nullptr;
  GErrorText() = default;
  GErrorText(const GErrorText&) = delete;
  GErrorText& operator=(const GErrorText&) = delete;
  ~GErrorText() {
    if (error) g_error_free(error);
  }
  std::string text() const { return error ? error->message : "unknown error"; }
};

}  // namespace km::shell
