#include "editor/editor_services.h"

// Until the native services are connected, their messages are dropped as a
// headless host drops them.
std::unique_ptr<BridgeServices> makeEditorServices() { return std::make_unique<BridgeServices>(); }
