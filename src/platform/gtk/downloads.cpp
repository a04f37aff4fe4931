// Downloads: the attachment test, the session hook that can cancel any download, where an allowed
// download is saved, and the notification when it ends.
#include "platform/gtk/downloads.hpp"

#include "platform/download_name.hpp"
#include "platform/gtk/barrier.hpp"
#include "platform/gtk/gobject_ref.hpp"
#include "platform/gtk/main_window.hpp"
#include "platform/gtk/request_uri.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

namespace quorin::platform::gtk {

bool is_attachment(WebKitURIResponse* response) {
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  if (!headers) return false;
  char* disposition = nullptr;
  if (!soup_message_headers_get_content_disposition(headers, &disposition, nullptr)) return false;
  const bool attachment = disposition && g_ascii_strcasecmp(disposition, "attachment") == 0;
  g_free(disposition);
  return attachment;
}

namespace {

constexpr char open_action[] = "open-download";
constexpr char show_action[] = "show-download";
constexpr char failed_key[] = "quorin-download-failed";

std::filesystem::path download_directory() {
  const char* special = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  return special ? std::filesystem::path(special) : std::filesystem::path(g_get_home_dir()) / "Downloads";
}

// The suggested name's last component, never empty, "." or "..", and short enough for every
// candidate and the engine's temporary name.
std::string safe_name(const char* suggested) {
  GChars base(g_path_get_basename(suggested && *suggested ? suggested : "download"));
  std::string name = base ? base.get() : "";
  if (name.empty() || name == "." || name == ".." || name == "/") name = "download";
  return fitted_download_name(name);
}

void open_file(const char* path) {
  GChars uri(g_filename_to_uri(path, nullptr, nullptr));
  if (uri) g_app_info_launch_default_for_uri(uri.get(), nullptr, nullptr);
}

// The desktop's file manager shows the file selected in its folder; without one, the folder opens.
void show_in_folder(const char* path) {
  GChars uri(g_filename_to_uri(path, nullptr, nullptr));
  GChars folder(g_path_get_dirname(path));
  if (!uri || !folder) return;
  const char* uris[] = {uri.get(), nullptr};
  g_dbus_connection_call(
      g_application_get_dbus_connection(g_application_get_default()), "org.freedesktop.FileManager1",
      "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1", "ShowItems",
      g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        GChars dir(static_cast<char*>(data));
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (reply) {
          g_variant_unref(reply);
          return;
        }
        g_clear_error(&error);
        open_file(dir.get());
      },
      folder.release());
}

void on_action(GSimpleAction* action, GVariant* parameter, gpointer) {
  barrier("download action", [&] {
    const char* path = g_variant_get_string(parameter, nullptr);
    if (g_strcmp0(g_action_get_name(G_ACTION(action)), open_action) == 0) {
      open_file(path);
    } else {
      show_in_folder(path);
    }
  });
}

// The application's actions the notifications' buttons name, added once.
void add_actions(GApplication* app) {
  if (g_action_map_lookup_action(G_ACTION_MAP(app), open_action)) return;
  for (const char* name : {open_action, show_action}) {
    GSimpleAction* action = g_simple_action_new(name, G_VARIANT_TYPE_STRING);
    g_signal_connect(action, "activate", G_CALLBACK(on_action), nullptr);
    g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(action));
    g_object_unref(action);
  }
}

void announce(const std::string& path, bool finished) {
  GApplication* app = g_application_get_default();
  if (!app || !g_application_get_is_registered(app)) return;
  const std::string name = std::filesystem::path(path).filename().string();
  GNotification* notification =
      g_notification_new(finished ? download_finished_title : download_failed_title);
  g_notification_set_body(notification, name.c_str());
  if (finished) {
    add_actions(app);
    const std::string open = std::string("app.") + open_action, show = std::string("app.") + show_action;
    g_notification_add_button_with_target_value(notification, download_open_label, open.c_str(),
                                                g_variant_new_string(path.c_str()));
    g_notification_add_button_with_target_value(notification, download_show_label, show.c_str(),
                                                g_variant_new_string(path.c_str()));
    g_notification_set_default_action_and_target_value(notification, open.c_str(),
                                                       g_variant_new_string(path.c_str()));
  }
  // One notification per file: a later one for the same path replaces it.
  g_application_send_notification(app, ("download:" + path).c_str(), notification);
  g_object_unref(notification);
}

void on_failed(WebKitDownload* download, GError* error, gpointer) {
  barrier("download failure", [&] {
    g_object_set_data(G_OBJECT(download), failed_key, GINT_TO_POINTER(1));
    if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) return;
    const char* destination = webkit_download_get_destination(download);
    if (!destination) return;
    // The empty file claimed for it is not left behind.
    struct stat info {};
    if (::stat(destination, &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0) ::unlink(destination);
    announce(destination, false);
  });
}

void on_finished(WebKitDownload* download, gpointer) {
  barrier("download end", [&] {
    // "finished" follows "failed" too.
    if (g_object_get_data(G_OBJECT(download), failed_key)) return;
    if (const char* destination = webkit_download_get_destination(download)) announce(destination, true);
  });
}

// WebKit would refuse an existing destination and delete it; so the first free name is claimed by
// creating the file exclusively (no race with another download or program), and the download is
// then allowed to write over the empty file it owns.
gboolean decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
  std::string name;
  const bool decided = barrier(
      "download destination",
      [&] {
        const auto directory = download_directory();
        g_mkdir_with_parents(directory.c_str(), 0700);
        name = safe_name(suggested);
        for (unsigned n = 0; n < 10000; ++n) {
          const auto path = directory / numbered_download_name(name, n);
          const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
          if (fd < 0) {
            if (errno == EEXIST) continue;
            break;
          }
          ::close(fd);
          webkit_download_set_allow_overwrite(download, TRUE);
          webkit_download_set_destination(download, path.c_str());
          return true;
        }
        return false;
      },
      false);
  // Nowhere to save it without replacing something: not saved at all.
  if (!decided) {
    g_object_set_data(G_OBJECT(download), failed_key, GINT_TO_POINTER(1));
    webkit_download_cancel(download);
    barrier("download failure",
            [&] { announce((download_directory() / (name.empty() ? "download" : name)).string(), false); });
  }
  return TRUE;
}

// An allowed download: saved under a free name and announced when it ends.
void follow(WebKitDownload* download) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(decide_destination), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), nullptr);
}

void main_download_started(WebKitNetworkSession*, WebKitDownload* download, gpointer data) {
  auto* w = static_cast<MainWindow*>(data);
  // Every download of the session passes here, <a download> clicks included.
  const bool allowed = barrier(
      "download hook",
      [&] { return w->settings.download_hook(request_uri(webkit_download_get_request(download))); }, false);
  // A refused download is silent.
  if (!allowed) {
    webkit_download_cancel(download);
    return;
  }
  follow(download);
}

void child_download_started(WebKitNetworkSession*, WebKitDownload* download, gpointer) { follow(download); }

}  // namespace

void connect_main_downloads(WebKitNetworkSession* session, MainWindow* window) {
  g_signal_connect(session, "download-started", G_CALLBACK(main_download_started), window);
}

void connect_child_downloads(WebKitNetworkSession* session) {
  g_signal_connect(session, "download-started", G_CALLBACK(child_download_started), nullptr);
}

}  // namespace quorin::platform::gtk
