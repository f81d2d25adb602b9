/* A drag source for the Xvfb tier: a small window that offers the files named on its command
 * line as a text/uri-list drag. Prints "ready X Y" (its centre on the screen) once shown. */
#include <stdio.h>

#include <gtk/gtk.h>

static gchar **uris;

static void on_drag_data_get(GtkWidget *w, GdkDragContext *ctx, GtkSelectionData *data, guint info, guint time,
                             gpointer user) {
  (void)w, (void)ctx, (void)info, (void)time, (void)user;
  gtk_selection_data_set_uris(data, uris);
}

static gboolean report_ready(gpointer window) {
  gint x, y, w, h;
  gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(window)), &x, &y);
  gtk_window_get_size(GTK_WINDOW(window), &w, &h);
  printf("ready %d %d\n", x + w / 2, y + h / 2);
  fflush(stdout);
  return G_SOURCE_REMOVE;
}

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  uris = g_new0(gchar *, argc);
  for (int i = 1; i < argc; ++i) uris[i - 1] = g_filename_to_uri(argv[i], NULL, NULL);

  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "drag source");
  gtk_window_set_default_size(GTK_WINDOW(window), 200, 150);
  gtk_window_move(GTK_WINDOW(window), 1300, 100);
  GtkWidget *box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(box), gtk_label_new("drag me"));
  gtk_container_add(GTK_CONTAINER(window), box);
  GtkTargetEntry target = {"text/uri-list", 0, 0};
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
  g_signal_connect(box, "drag-data-get", G_CALLBACK(on_drag_data_get), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  g_timeout_add(300, report_ready, window);
  gtk_main();
  return 0;
}
