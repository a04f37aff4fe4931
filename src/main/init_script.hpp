#pragma once
#include <string>
#include <string_view>

namespace quorin {

// The script injected into every top-level document of the main window: the trimmed bridge
// text called with the version as a JSON string literal.
std::string compose_init_script(std::string_view bridge_text, std::string_view version);

}  // namespace quorin
