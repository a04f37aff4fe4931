#pragma once
// Downloads: which responses are downloads, where they are saved, and how they are announced.
#include <webkit/webkit.h>

namespace quorin::platform::gtk {

struct MainWindow;

// Notification texts; the body names the file.
inline constexpr char download_finished_title[] = "下载完成";
inline constexpr char download_failed_title[] = "下载失败";
inline constexpr char download_open_label[] = "打开";
inline constexpr char download_show_label[] = "打开所在文件夹";

// Whether the response asks to be saved rather than shown (Content-Disposition: attachment).
bool is_attachment(WebKitURIResponse* response);

// UI thread: every download of the main window's session goes to its download hook first.
void connect_main_downloads(WebKitNetworkSession* session, MainWindow* window);
// UI thread: the downloads of a child view's session, all let through.
void connect_child_downloads(WebKitNetworkSession* session);

}  // namespace quorin::platform::gtk
