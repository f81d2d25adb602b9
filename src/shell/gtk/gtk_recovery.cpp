// The view's recovery from the death of its web process. The open tracks and their histories
// live in this process, so the page, loaded again, rebuilds its view from them; what the dead
// process had in flight is settled here as usual (its replies go nowhere, a streamed one stops
// at the closed socket).

#include <string>

#include "config/app_config.h"
#include "shell/core/stopped_view.h"
#include "shell/gtk/gtk_backend.h"

namespace km::shell {

void GtkBackend::install_recovery(WebKitWebView* view) {
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
}

void GtkBackend::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self_ptr) {
  auto* self = static_cast<GtkBackend*>(self_ptr);
  g_printerr("the web view's process ended (%s)\n", reason == WEBKIT_WEB_PROCESS_CRASHED              ? "crashed"
                                                    : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "out of memory"
                                                                                                         : "ended");
  if (self->window_ == nullptr || self->stopped_ != nullptr) return;
  if (self->restarts_.on_death(ViewRestarts::Clock::now())) {
    self->restart_view();
  } else {
    self->show_stopped_view();
  }
}

void GtkBackend::restart_view() {
  std::string uri = page_uri_;
  if (is_app_page_uri(uri)) uri += (uri.find('?') == std::string::npos ? "?" : "&") + std::string(config::kViewRestartedQuery);
  webkit_web_view_load_uri(view_, uri.c_str());
}

void GtkBackend::show_stopped_view() {
  GtkWidget* view = GTK_WIDGET(view_);
  g_object_ref(view);
  gtk_container_remove(GTK_CONTAINER(window_), view);

  stopped_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_widget_set_halign(stopped_, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(stopped_, GTK_ALIGN_CENTER);
  const StoppedViewText& text = stopped_view_text(window_language(folder_inputs(), posix_locale()));
  GtkWidget* title = gtk_label_new(std::string(text.title).c_str());
  GtkWidget* detail = gtk_label_new(std::string(text.detail).c_str());
  GtkWidget* button = gtk_button_new_with_label(std::string(text.button).c_str());
  gtk_widget_set_halign(button, GTK_ALIGN_CENTER);
  g_signal_connect(button, "clicked", G_CALLBACK(on_restart_clicked), this);
  gtk_box_pack_start(GTK_BOX(stopped_), title, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(stopped_), detail, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(stopped_), button, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(window_), stopped_);
  gtk_widget_show_all(stopped_);
  gtk_widget_grab_focus(button);
}

void GtkBackend::on_restart_clicked(GtkButton*, gpointer self_ptr) {
  auto* self = static_cast<GtkBackend*>(self_ptr);
  self->restarts_.restarted_by_user(ViewRestarts::Clock::now());
  gtk_widget_destroy(self->stopped_);
  self->stopped_ = nullptr;
  GtkWidget* view = GTK_WIDGET(self->view_);
  gtk_container_add(GTK_CONTAINER(self->window_), view);
  g_object_unref(view);
  gtk_widget_show(view);
  gtk_widget_grab_focus(view);
  self->restart_view();
}

void GtkBackend::drop_stopped_view() {
  // The window, gone, took the message with it; the view it no longer held is ours to release.
  if (stopped_ == nullptr) return;
  stopped_ = nullptr;
  g_object_unref(view_);
}

}  // namespace km::shell
