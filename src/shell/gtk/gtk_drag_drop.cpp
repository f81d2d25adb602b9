// Files dragged onto the web view reach the page as "drag-drop" events with their paths; the
// handlers return FALSE so that WebKit keeps its own handling of the drag.

#include <string>
#include <utility>
#include <vector>

#include "shell/core/bridge_script.h"
#include "shell/gtk/gtk_backend.h"

namespace km::shell {

void GtkBackend::install_drag_drop(WebKitWebView* view) {
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), this);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data_received), this);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_drag_leave), this);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), this);
}

void GtkBackend::emit_drag(DragDropKind kind, const DraggedFiles& files, double x, double y) {
  if (!events_->has_listeners(kDragDropEvent)) return;
  run_page_script(event_delivery_script(kDragDropEvent, drag_drop_payload(kind, files, x, y)));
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
  DraggedFiles files;
  if (gchar** uris = gtk_selection_data_get_uris(data)) {
    for (gchar** u = uris; *u != nullptr; ++u) {
      if (gchar* path = g_filename_from_uri(*u, nullptr, nullptr)) {
        // The page tells a track file by its name alone, and would send a folder named like one
        // to import. No folder is a track, so none reaches the page.
        if (!g_file_test(path, G_FILE_TEST_IS_DIR)) {
          if (g_utf8_validate(path, -1, nullptr)) {
            files.paths.emplace_back(path);
          } else {
            gchar* shown = g_filename_display_basename(path);
            files.refused_names.emplace_back(shown);
            g_free(shown);
          }
        }
        g_free(path);
      }
    }
    g_strfreev(uris);
  }
  if (self->dropping_) {
    self->dropping_ = false;
    self->drag_active_ = false;
    self->drag_files_ = {};
    self->emit_drag(DragDropKind::Drop, files, self->drag_x_, self->drag_y_);
  } else if (!self->drag_active_) {
    self->drag_active_ = true;
    self->drag_files_ = files;
    self->emit_drag(DragDropKind::Enter, files, self->drag_x_, self->drag_y_);
  }
}

gboolean GtkBackend::on_deferred_leave(gpointer self_ptr) {
  auto* self = static_cast<GtkBackend*>(self_ptr);
  self->leave_source_ = 0;
  if (self->dropping_) return G_SOURCE_REMOVE;
  const bool was_active = self->drag_active_;
  self->drag_active_ = false;
  self->drag_files_ = {};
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
    DraggedFiles files = std::move(self->drag_files_);
    self->drag_files_ = {};
    self->drag_active_ = false;
    self->emit_drag(DragDropKind::Drop, files, x, y);
  } else {
    self->dropping_ = true;
  }
  return FALSE;
}

}  // namespace km::shell
