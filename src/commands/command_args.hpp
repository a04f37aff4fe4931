#pragma once
// Decoded page arguments of the seven commands, and the call context the shell adds.
#include "commands/arrival_gate.hpp"
#include "platform/web_view.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorin::commands {

// Given by the shell, never by the page.
struct CallContext {
  // The web view the call came from; its label and current URL feed the commands' page guards.
  std::shared_ptr<platform::WebView> caller;
  // Calls of `whatsapp_view` take effect in the order they arrived: each waits for the earlier
  // ones to pass their turn (done by the command once it holds its lock, else when it ends).
  std::shared_ptr<ArrivalGate::Turn> turn = nullptr;
};

struct SavedLoginsArgs {};
struct SavedLoginReadArgs {
  std::string email;
};
struct SavedLoginWriteArgs {
  std::string email;
  std::string password;
};
struct SavedLoginRemoveArgs {
  std::string email;
};
struct WhatsappBindArgs {
  std::string ticket;
};
using CoverRect = std::array<double, 4>;
struct WhatsappViewArgs {
  std::string action;
  std::optional<double> x, y, width, height;
  std::optional<std::vector<CoverRect>> covers;
  std::optional<std::string> user_agent;
};
struct WhatsappAssistArgs {
  std::string action;
  std::optional<std::string> key, id, text;
  std::optional<nlohmann::json> items;  // always an array when present
  std::optional<nlohmann::json> file;   // any JSON value, unchanged
  std::optional<bool> observe_audio;
  std::optional<std::string> language;
};

}  // namespace quorin::commands
