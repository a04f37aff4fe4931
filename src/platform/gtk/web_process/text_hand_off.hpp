#pragma once
// The web-process side of handing long evaluation results to the UI process as bytes.
#include <webkit/webkit-web-process-extension.h>

// Answers the view's requests for the texts that scripts left in the page's hand-off store.
void hand_off_long_texts(WebKitWebProcessExtension* extension);
