// The native services the editor's pages reach (HTTP, the sample cache,
// drag-out, child windows, owner confirmation). Each host view owns its set;
// connecting the real services is a change to this one function.
#pragma once

#include <memory>

#include "bridge/bridge_services.h"

std::unique_ptr<BridgeServices> makeEditorServices();
