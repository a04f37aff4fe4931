// Downloads: the attachment test, the session hook that can cancel any download, and where an
// allowed download is saved.
#include "platform/gtk/downloads.hpp"

#include "platform/download_name.hpp"
#include "platform/gtk/barrier.hpp"
#include "platform/gtk/gobject_ref.hpp"
#include "platform/gtk/main_window.hpp"
#include "platform/gtk/request_uri.hpp"

#include <fcntl.h>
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

std::filesystem::path download_directory() {
  const char* special = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  return special ? std::filesystem::path(special) : std::filesystem::path(g_get_home_dir()) / "Downloads";
}

// The suggested name's last component, never empty, "." or "..".
std::string safe_name(const char* suggested) {
  GChars base(g_path_get_basename(suggested && *suggested ? suggested : "download"));
  std::string name = base ? base.get() : "";
  if (name.empty() || name == "." || name == ".." || name == "/") name = "download";
  return name;
}

// WebKit would refuse an existing destination and delete it; so the first free name is claimed by
// creating the file exclusively (no race with another download or program), and the download is
// then allowed to write over the empty file it owns.
gboolean decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
  const bool decided = barrier("download destination", [&] {
    const auto directory = download_directory();
    g_mkdir_with_parents(directory.c_str(), 0700);
    const auto name = safe_name(suggested);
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
  }, false);
  // Nowhere to save it without replacing something: not saved at all.
  if (!decided) webkit_download_cancel(download);
  return TRUE;
}

void main_download_started(WebKitNetworkSession*, WebKitDownload* download, gpointer data) {
  auto* w = static_cast<MainWindow*>(data);
  // Every download of the session passes here, <a download> clicks included.
  const bool allowed = barrier("download hook", [&] {
    return w->settings.download_hook(request_uri(webkit_download_get_request(download)));
  }, false);
  if (!allowed) {
    webkit_download_cancel(download);
    return;
  }
  g_signal_connect(download, "decide-destination", G_CALLBACK(decide_destination), nullptr);
}

}  // namespace

void connect_main_downloads(WebKitNetworkSession* session, MainWindow* window) {
  g_signal_connect(session, "download-started", G_CALLBACK(main_download_started), window);
}

}  // namespace quorin::platform::gtk
