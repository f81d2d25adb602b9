// The main window: its web context, web view and page, the event loop, and the automation
// session of test builds.

#include <clocale>
#include <string>
#include <utility>

#include "config/app_config.h"
#include "shell/core/rendering_mode.h"
#include "shell/gtk/gtk_backend.h"

namespace km::shell {

// Runs the application's single window from start to finish on the calling thread. It first stores
// the context, router and event hub in members, because the helpers and signal handlers read them
// from there, then builds the web context, the view in that context and the window around the
// view, each step needing the one before. A failure before the event loop comes back as text; an
// empty result means that the loop ran and ended. The signal handlers get the backend as a raw
// pointer, so it has to stay alive while the loop runs.
std::optional<std::string> GtkBackend::run(Context context, const IpcRouter& router, EventHub& events,
                                           SetupHook setup) {
  context_ = std::move(context);
  router_ = &router;
  events_ = &events;
  if (context_.windows.empty()) return std::string("no window is configured");
  // A reference into context_, hence taken after the move; the window list must not change while
  // the helpers use it.
  const WindowConfig& wc = context_.windows.front();

  if (!gtk_init_check(nullptr, nullptr)) return std::string("cannot open the display");
  // Numbers are formatted locale-free everywhere, but GTK sets the process locale; messages
  // follow the user's language while numeric conversions stay in the C locale.
  std::setlocale(LC_NUMERIC, "C");

  WebKitWebContext* web_context = nullptr;
  if (auto error = make_web_context(wc, web_context)) return error;
  make_web_view(web_context, wc);
  make_window(wc);

  // A start_uri replaces the whole address; otherwise a url of "index.html" becomes kAppOrigin +
  // "/index.html". Kept in a member because restart_view() loads it again.
  page_uri_ = options_.start_uri.empty() ? std::string(config::kAppOrigin) + "/" + wc.url : options_.start_uri;
  // The hook finds view_ and window_ already set, but no page loading yet.
  if (setup) setup(events);
  webkit_web_view_load_uri(view_, page_uri_.c_str());
  gtk_widget_show_all(window_);
  gtk_widget_grab_focus(GTK_WIDGET(view_));

  // Blocks until gtk_main_quit, which the window's "destroy" signal calls.
  gtk_main();

  // Has to come before view_ is cleared: if the stopped message was showing, this releases the
  // extra reference held on the view.
  drop_stopped_view();
  view_ = nullptr;
  window_ = nullptr;
  if (icon_) g_object_unref(icon_);
  icon_ = nullptr;
  g_object_unref(web_context);
  return std::nullopt;
}

// Sets `out` only on success, and the caller then owns one reference; on an error there is nothing
// for it to release.
std::optional<std::string> GtkBackend::make_web_context(const WindowConfig& wc, WebKitWebContext*& out) {
  FolderInputs folders = folder_inputs();
  auto data_dir = resolve_base_directory(BaseDirectory::AppData, folders);
  auto cache_dir = resolve_base_directory(BaseDirectory::AppCache, folders);
  if (!data_dir || !cache_dir) return std::string("cannot resolve the application data folder");
  const std::string web_data = *data_dir + "/webview";
  const std::string web_cache = *cache_dir + "/webview";

  // An incognito window keeps its website data in memory and ignores both paths, though the
  // folders must still resolve above.
  WebKitWebsiteDataManager* manager = wc.incognito
      ? webkit_website_data_manager_new_ephemeral()
      : webkit_website_data_manager_new("base-data-directory", web_data.c_str(), "base-cache-directory",
                                        web_cache.c_str(), nullptr);
  if (!options_.proxy.empty()) {
    // Hosts reached without the proxy; the list ends in a null.
    const char* direct[] = {"localhost", "127.0.0.1", "::1", nullptr};
    WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new(options_.proxy.c_str(), direct);
    webkit_website_data_manager_set_network_proxy_settings(manager, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
    webkit_network_proxy_settings_free(proxy);
  }
  WebKitWebContext* web_context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  // Has to be set before the context starts a web process, so before any view exists.
  webkit_web_context_set_sandbox_enabled(web_context, TRUE);
  install_app_scheme(web_context);
  if (auto error = install_transport_extension(web_context)) {
    g_object_unref(web_context);
    return error;
  }
  if (options_.automation) {
    webkit_web_context_set_automation_allowed(web_context, TRUE);
    g_signal_connect(web_context, "automation-started", G_CALLBACK(on_automation_started), this);
  }
  out = web_context;
  return std::nullopt;
}

// Leaves view_ with a floating reference, which the window's container takes over in
// make_window().
void GtkBackend::make_web_view(WebKitWebContext* web_context, const WindowConfig& wc) {
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  const char* allow_list[] = {"app://*/*", nullptr};
  for (const auto& script : context_.init_scripts) {
    WebKitUserScript* us = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
    webkit_user_content_manager_add_script(ucm, us);
    webkit_user_script_unref(us);
  }

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_user_agent(settings, wc.user_agent.c_str());
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  const Rendering rendering = choose_rendering(rendering_inputs());
  webkit_settings_set_hardware_acceleration_policy(settings, rendering == Rendering::Composited
                                                                 ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                                                 : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  // The context, content manager and automation flag can be set only at construction, hence
  // g_object_new with properties.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager", ucm,
                                       "settings", settings, "is-controlled-by-automation",
                                       options_.automation ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  g_object_unref(ucm);
  install_ipc(view_);
  install_navigation_policy(view_);
  install_recovery(view_);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  if (wc.drag_drop_enabled) install_drag_drop(view_);
  // window.close() (and an automation session that ends) closes the main window, which ends
  // the application like any other close.
  g_signal_connect(view_, "close", G_CALLBACK(+[](WebKitWebView*, gpointer self_ptr) {
                     auto* self = static_cast<GtkBackend*>(self_ptr);
                     if (self->window_ != nullptr) gtk_widget_destroy(self->window_);
                   }),
                   this);
}

void GtkBackend::make_window(const WindowConfig& wc) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), wc.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), wc.width, wc.height);
  GdkGeometry hints{};
  hints.min_width = wc.min_width;
  hints.min_height = wc.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
  const WindowIcon& icon = context_.default_icon;
  // Four bytes a pixel: a 32 by 32 icon must hold exactly 4096 bytes, or the window goes without
  // one. The cast makes the product in std::size_t.
  if (icon.width > 0 && icon.rgba.size() == static_cast<std::size_t>(icon.width) * icon.height * 4) {
    // The pixbuf borrows these pixels without copying, so context_.default_icon must stay
    // untouched while icon_ is in use.
    icon_ = gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height,
                                     icon.width * 4, nullptr, nullptr);
    gtk_window_set_default_icon(icon_);
    gtk_window_set_icon(GTK_WINDOW(window_), icon_);
  }
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_signal_connect(window_, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
}

// Acts at commit, when the new document replaces the old one; this includes the reload after a web
// process death.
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

// Hands the session the existing view instead of a new one; WebKit requires it to have been built
// as controlled by automation, which make_web_view() does under the same option.
WebKitWebView* GtkBackend::on_automation_create_web_view(WebKitAutomationSession*, gpointer self_ptr) {
  return static_cast<GtkBackend*>(self_ptr)->view_;
}

std::unique_ptr<ShellBackend> make_gtk_backend(BackendOptions options) {
  return std::make_unique<GtkBackend>(options);
}

}  // namespace km::shell
