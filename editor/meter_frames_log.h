// How many frames the page's meters drew, for the editor's benchmark: with
// ORVELIN_METER_FRAMES_LOG naming a file, each editor appends a line
// "<monotonic milliseconds> <frames>" to it every second, where frames is the
// page's count of animation frames that changed a meter since it loaded.
// Without the variable nothing runs.
#pragma once

#include <webkit2/webkit2.h>

inline constexpr const char *kMeterFramesLogVariable = "ORVELIN_METER_FRAMES_LOG";

// Logs for as long as the web view lives.
void startMeterFramesLog(WebKitWebView *webView);
