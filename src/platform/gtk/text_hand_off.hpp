#pragma once
// Long evaluation results as bytes. An evaluation's string result is serialised in the web
// process, made into a script value of the UI process and converted to UTF-8 there: for a result
// of megabytes that costs tens of milliseconds. So a long string is left in a store of the page
// instead, under a key that the evaluation yields, and the page's web-process module
// (web_process/text_hand_off.cpp) hands it over as the bytes of a message.
#include "platform/web_view.hpp"

#include <webkit/webkit.h>

#include <string>
#include <string_view>

namespace quorin::platform::gtk {

// Strings shorter than this come back as the evaluation's result.
inline constexpr std::size_t hand_off_threshold = 262144;

// An expression whose value is `expression`'s, except that a long string is left in the store and
// a key for it is the value.
std::string hand_off_expression(std::string_view expression);

// UI thread: `result` is an evaluation's result text; a key from hand_off_expression has the text
// taken from `view`'s page, any other result goes to `done` as it is.
void take_handed_off(WebKitWebView* view, std::optional<std::string> result, EvaluateCallback done);

}  // namespace quorin::platform::gtk
