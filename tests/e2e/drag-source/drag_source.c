// Stands in for a file manager in the e2e sandbox: a small window whose whole area is a drag
// source offering the files (paths or URIs) named on the command line as a file list, the way a GTK 4 file
// manager offers them. Prints "ready" once it is mapped and "drag-end" when a drag has ended.
#include <gtk/gtk.h>
#include <stdio.h>

static char** paths;

static GdkContentProvider* prepare(GtkDragSource* source, double x, double y, gpointer data) {
  (void)source, (void)x, (void)y, (void)data;
  GSList* files = NULL;
  for (char** p = paths; *p; ++p) files = g_slist_append(files, g_file_new_for_commandline_arg(*p));
  GdkContentProvider* provider = gdk_content_provider_new_typed(GDK_TYPE_FILE_LIST, files);
  g_slist_free_full(files, g_object_unref);
  return provider;
}

static void drag_end(GtkDragSource* source, GdkDrag* drag, gboolean deleted, gpointer data) {
  (void)source, (void)drag, (void)deleted, (void)data;
  printf("drag-end\n");
  fflush(stdout);
}

static void mapped(GtkWidget* widget, gpointer data) {
  (void)widget, (void)data;
  printf("ready\n");
  fflush(stdout);
}

static void activate(GtkApplication* app, gpointer data) {
  (void)data;
  GtkWidget* window = gtk_application_window_new(app);
  gtk_window_set_default_size(GTK_WINDOW(window), 120, 80);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  GtkWidget* label = gtk_label_new("files");
  GtkDragSource* source = gtk_drag_source_new();
  gtk_drag_source_set_actions(source, GDK_ACTION_COPY);
  g_signal_connect(source, "prepare", G_CALLBACK(prepare), NULL);
  g_signal_connect(source, "drag-end", G_CALLBACK(drag_end), NULL);
  gtk_widget_add_controller(label, GTK_EVENT_CONTROLLER(source));
  gtk_window_set_child(GTK_WINDOW(window), label);
  g_signal_connect(window, "map", G_CALLBACK(mapped), NULL);
  gtk_window_present(GTK_WINDOW(window));
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s FILE...\n", argv[0]);
    return 2;
  }
  paths = argv + 1;
  GtkApplication* app = gtk_application_new(NULL, G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app, "activate", G_CALLBACK(activate), NULL);
  char* none[] = {argv[0], NULL};
  int status = g_application_run(G_APPLICATION(app), 1, none);
  g_object_unref(app);
  return status;
}
