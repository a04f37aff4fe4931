/*
 * Passes the WhatsApp view's load events on in two ways: into a shared flag that other code can
 * read, and as a DOM event run as script in the main view.
 */
#include "whatsapp_browser/load_relay.hpp"

#include "whatsapp_browser/whatsapp_web_url.hpp"

#include <utility>

namespace quorin::whatsapp_browser {

std::string load_event_script(bool loaded) {
  // Only the literal true or false is spliced in, so no page-supplied text reaches the script.
  return std::string("window.dispatchEvent(new CustomEvent('quorin-whatsapp-load',{detail:") +
         (loaded ? "true" : "false") + "}))";
}

PageLoadHandler make_load_relay(std::weak_ptr<platform::WebView> main_view,
                                std::shared_ptr<std::atomic<bool>> loaded) {
  return [main_view = std::move(main_view), loaded = std::move(loaded)](platform::PageLoadEvent event,
                                                                       const std::string& url) {
    if (!is_whatsapp_web_url(url)) return;
    // Any event other than finished stores false, so a new load clears the flag until it
    // completes.
    const bool finished = event == platform::PageLoadEvent::finished;
    loaded->store(finished);
    // Best effort: the ERP page may be gone or busy; nothing is retried.
    if (const auto view = main_view.lock()) view->evaluate(load_event_script(finished), [](std::optional<std::string>) {});
  };
}

}  // namespace quorin::whatsapp_browser
