#pragma once
// Start-up: builds the application, runs the event loop and, on the UI thread, the setup step
// that creates the managed state and opens the main window.
#include "commands/command_registry.hpp"
#include "platform/web_view.hpp"
#include "runtime/runtime.hpp"

#include <asio/awaitable.hpp>

#include <functional>
#include <optional>
#include <string>

namespace quorin {

// What the setup step offers the feature modules while they register their state.
struct AppServices {
  runtime::Runtime& runtime;
  platform::Shell& shell;
  platform::ExternalOpener& opener;
  const platform::DataDirectories& directories;
  // Filled by the feature modules' install functions; a command left empty fails every call.
  commands::CommandBodies bodies;
  // Started on the runtime whenever the main window leaves "/whatsapp" for another ERP page.
  // Its errors are ignored.
  std::function<asio::awaitable<void>()> release_pane;
};

// The feature modules' part of the setup step. Both run on the UI thread, in this order, before
// the start address is formed.
struct SetupHooks {
  // Creates the pane state. An error text fails start-up.
  std::function<std::optional<std::string>(AppServices&)> create_pane_state;
  // Registers the pane state, then a new SavedLoginState, and installs their command bodies and
  // the pane release into `services`.
  std::function<void(AppServices&)> register_managed_state;
};

// Runs the program; the process exit status.
int run_application(SetupHooks hooks);

// The fatal report of a start-up failure, and of a failed setup step.
inline constexpr std::string_view startup_failure_message = "无法启动Quorin外贸工具";
std::string setup_failure_report(std::string_view error);

}  // namespace quorin
