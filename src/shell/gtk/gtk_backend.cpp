// The backend's system services: opening and revealing with the desktop's handlers, restart
// and exit, locale and folders, and the queue onto the main thread.

#include <clocale>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <sys/utsname.h>
#include <unistd.h>

#include "shell/gtk/gtk_backend.h"

namespace km::shell {
namespace {

// One-shot source callback: G_SOURCE_REMOVE takes the source off the loop after a single run, and
// GLib then calls delete_posted on the same pointer.
gboolean run_posted(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

// Destroy notification of the source, so the function is freed once even when the source is
// removed before it ran.
void delete_posted(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

std::string executable_path() {
  std::string buf(4096, '\0');
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return {};
  // readlink writes no terminator; its return value is the length, which cuts the zero-filled
  // buffer down to the path.
  buf.resize(static_cast<std::size_t>(n));
  return buf;
}

// An empty result means success. Without a window the handler is started with no parent.
std::string GtkBackend::open_uri(const std::string& url) {
  GErrorText err;
  if (!gtk_show_uri_on_window(window_ ? GTK_WINDOW(window_) : nullptr, url.c_str(), GDK_CURRENT_TIME, &err.error)) {
    return "Cannot open " + url + ": " + err.text();
  }
  return {};
}

namespace {

// Lives on the heap while the D-Bus call is pending; the reply callback takes it over and frees
// it. `self` is a plain pointer, so the backend must outlive the call.
struct RevealState {
  std::function<void(std::string)> done;
  std::string path;
  GtkBackend* self;
};

}  // namespace

void GtkBackend::reveal_item(const std::string& path, std::function<void(std::string)> done) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  // g_filename_to_uri takes absolute paths only, so a relative one is refused here, before this
  // method returns.
  if (uri == nullptr) return done("Not a local path: " + path);
  const gchar* uris[] = {uri, nullptr};
  // The "^as" format copies the strings into the variant, which is why `uri` can be freed on the
  // next line. The call below takes over the floating variant.
  GVariant* params = g_variant_new("(^ass)", uris, "");
  g_free(uri);
  auto* state = new RevealState{std::move(done), path, this};
  // Asynchronous, so the main loop keeps running while the file manager starts; after 5000 ms
  // without an answer the call fails and the callback takes its fallback.
  g_dbus_connection_call(
      g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr), "org.freedesktop.FileManager1",
      "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1", "ShowItems", params, nullptr,
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
      +[](GObject* source, GAsyncResult* res, gpointer data) {
        std::unique_ptr<RevealState> s(static_cast<RevealState*>(data));
        GErrorText err;
        GVariant* result = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &err.error);
        // Gives back the reference that g_bus_get_sync returned for this call.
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
  // With no view the script is dropped, not queued. No completion callback is passed below either,
  // so a script's result or error goes unnoticed.
  if (view_ == nullptr) return;
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

void GtkBackend::restart() {
  // A new process rather than exec: exec would hand the web process's descriptors on.
  const std::string exe = executable_path();
  // Only the program's path is passed on: the new process does not get this one's command-line
  // arguments.
  gchar* argv[] = {const_cast<gchar*>(exe.c_str()), nullptr};
  GErrorText err;
  if (exe.empty() || !g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &err.error)) {
    return;
  }
  // Reached only once the new process has been spawned; after a failure the present window stays
  // open.
  if (window_ != nullptr) gtk_widget_destroy(window_);
}

// std::exit runs atexit handlers and static destructors but does not unwind the stack, so local
// objects of the callers are not destroyed.
void GtkBackend::exit(int code) { std::exit(code); }

std::string GtkBackend::posix_locale() {
  // A null locale only queries the current setting. It is "C" until the program has called
  // setlocale to adopt the environment's.
  const char* name = std::setlocale(LC_MESSAGES, nullptr);
  return name ? name : "";
}

FolderInputs GtkBackend::folder_inputs() {
  FolderInputs in;
  // GLib returns null for a special folder that is not configured, and a std::string must not be
  // built from null; such a folder becomes an empty string.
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
  // On Linux `release` is the kernel's release, not the distribution's version.
  return uname(&u) == 0 ? std::string(u.release) : std::string();
}

// Callable from any thread. The function is queued even when the caller is already on the main
// thread, so it never runs inside this call. G_PRIORITY_DEFAULT puts it ahead of ordinary idle
// work such as redrawing.
void GtkBackend::post_to_main(std::function<void()> fn) {
  g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new std::function<void()>(std::move(fn)), delete_posted);
}

}  // namespace km::shell
