// Page messages without an editor: hosts that show no page (the offline
// renderer, tests, automation) set the engine the way the page does, through
// the same dispatcher, with a channel name and a JSON body. They reach the
// process-wide settings block and rack, as the Audio Unit's editor does.
#pragma once

#include "bridge/bridge_services.h"

// Results of OrvelinVarovPostPageMessage.
inline constexpr int kPageMessageDispatched = 0;
inline constexpr int kPageMessageMissingArgument = 1;
inline constexpr int kPageMessageMalformedJson = 2;
inline constexpr int kPageMessageFailed = 3;

// Parses `jsonBody` and dispatches it on `channel` with no web view to answer
// to, so answers are dropped. Returns kPageMessageDispatched once dispatched,
// even when the channel or the body's kind made the dispatcher drop it; a null
// argument or text that is not JSON returns non-zero and changes nothing.
// Main thread; safe while another thread renders.
extern "C" __attribute__((visibility("default"))) int OrvelinVarovPostPageMessage(const char *channel,
                                                                                   const char *jsonBody);

// The services headless messages reach: the one installed, else the headless
// set, in which "cacheSample" fills the user's sample cache and the services
// that need a display or a page to answer (HTTP, drag-out, child windows,
// owner confirmation) do nothing.
BridgeServices &headlessServices();
// Installs the services for headless messages (null puts back the headless
// set). The object must outlive its installation.
void setHeadlessServices(BridgeServices *services);
