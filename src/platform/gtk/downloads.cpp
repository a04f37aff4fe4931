// Downloads: the attachment test and the session hook that can cancel any download.
#include "platform/gtk/downloads.hpp"

#include "platform/gtk/main_window.hpp"
#include "platform/gtk/request_uri.hpp"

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

void main_download_started(WebKitNetworkSession*, WebKitDownload* download, gpointer data) {
  auto* w = static_cast<MainWindow*>(data);
  // Every download of the session passes here, <a download> clicks included.
  if (!w->settings.download_hook(request_uri(webkit_download_get_request(download)))) webkit_download_cancel(download);
}

}  // namespace

void connect_main_downloads(WebKitNetworkSession* session, MainWindow* window) {
  g_signal_connect(session, "download-started", G_CALLBACK(main_download_started), window);
}

}  // namespace quorin::platform::gtk
