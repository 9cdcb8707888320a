// The native services the editor's pages reach (HTTP, the sample cache,
// drag-out, child windows, owner confirmation): the core's services over the
// editor's GTK platform side. Each host view owns its set.
#pragma once

#include <memory>

#include "bridge/native_services.h"
#include "formats/au/core_interface.h"

typedef struct _OrvelinVarovAUHostView OrvelinVarovAUHostView;
class GtkPluginWindowHost;

// A NativeServices; null when the core offers no native services (a core without them, or an
// older table); the host view then drops their messages as a headless host
// does.
std::unique_ptr<BridgeServices> makeEditorServices(const OrvelinCoreInterface &core, OrvelinVarovAUHostView *hostView,
                                                   std::shared_ptr<GtkPluginWindowHost> windows);

// The owner authenticator of editors made from now on; null puts back the
// PAM prompt. For tests, which cannot type a password.
void setEditorOwnerAuthenticator(std::shared_ptr<OwnerAuthenticator> authenticator);
