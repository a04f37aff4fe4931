/*
 * Plugs the WhatsApp and saved-login modules into start-up through two hooks. The first creates
 * the browser pane, which may fail; the second installs the command bodies and the pane's release
 * into the services. The pane travels between them in a shared slot, so the second hook relies on
 * the first having succeeded.
 */
#include "main/feature_setup.hpp"

#include "platform/linux/gio_proxy_resolver.hpp"
#include "platform/linux/libsecret_store.hpp"
#include "quorin_scripts/scripts.hpp"
#include "saved_logins/saved_login_commands.hpp"
#include "saved_logins/saved_login_state.hpp"
#include "whatsapp_browser/browser_pane.hpp"
#include "whatsapp_browser/whatsapp_assist.hpp"
#include "whatsapp_browser/whatsapp_bind.hpp"
#include "whatsapp_browser/whatsapp_view.hpp"

#include <memory>
#include <string>
#include <variant>

namespace quorin {

SetupHooks feature_setup_hooks() {
  // Filled by the first hook, used by the second; both run once, on the UI thread.
  auto pane = std::make_shared<std::shared_ptr<whatsapp_browser::BrowserPane>>();

  SetupHooks hooks;
  hooks.create_pane_state = [pane](AppServices&) -> std::optional<std::string> {
    auto created = whatsapp_browser::BrowserPane::create(std::make_shared<platform::GioProxyResolver>());
    // On an error the slot stays empty, and the returned text ends the setup step before the
    // second hook could read it.
    if (auto* error = std::get_if<std::string>(&created)) return *error;
    *pane = std::get<std::shared_ptr<whatsapp_browser::BrowserPane>>(std::move(created));
    return std::nullopt;
  };
  hooks.register_managed_state = [pane](AppServices& services) {
    // Copied out of the slot, so what is installed below shares the pane itself and does not
    // depend on the hooks staying alive.
    const std::shared_ptr<whatsapp_browser::BrowserPane> state = *pane;
    whatsapp_browser::install_whatsapp_bind_command(services.bodies, state, services.shell, services.runtime);
    whatsapp_browser::install_whatsapp_view_command(services.bodies, state, services.shell, services.directories,
                                                    services.runtime);
    whatsapp_browser::install_whatsapp_assist_command(
        services.bodies, state, services.shell,
        whatsapp_browser::AssistScripts{std::string(scripts::assist_js), std::string(scripts::status_js)});
    // The release shares ownership of the pane but holds the shell only by reference, so the shell
    // must outlive any run of it.
    services.release_pane = [state, &shell = services.shell]() { return state->release(shell); };

    saved_logins::install_saved_login_commands(services.bodies, std::make_shared<saved_logins::SavedLoginState>(),
                                               services.runtime, std::make_shared<platform::LibsecretStore>(std::string(saved_logins::credential_service)),
                                               services.directories.local_data_directory());
  };
  return hooks;
}

}  // namespace quorin
