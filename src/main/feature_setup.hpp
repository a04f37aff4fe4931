#pragma once
#include "main/startup.hpp"

namespace quorin {

// The feature modules' part of the setup step: the WhatsApp pane state first (its HTTP client
// may fail to build, which fails start-up), then the saved-login lock, and their commands.
SetupHooks feature_setup_hooks();

}  // namespace quorin
