#pragma once
// The WhatsApp view's page-load handler: keeps the pane's page-loaded flag in step with
// WhatsApp Web's loads and tells the ERP page through the `quorin-whatsapp-load` DOM event.
#include "platform/web_view.hpp"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace quorin::whatsapp_browser {

using PageLoadHandler = std::function<void(platform::PageLoadEvent, const std::string& url)>;

// The script that raises `quorin-whatsapp-load` in the main page with `detail` set to `loaded`.
std::string load_event_script(bool loaded);

// Runs on the UI thread. Loads of pages outside WhatsApp Web are ignored. The main view is held
// weakly: the relay must not keep a closed main window alive.
PageLoadHandler make_load_relay(std::weak_ptr<platform::WebView> main_view,
                                std::shared_ptr<std::atomic<bool>> loaded);

}  // namespace quorin::whatsapp_browser
