/*
 * Gathers the GTK platform parts and the core's resources folder into a NativePlatform and builds
 * the NativeServices over it. An authenticator set as override takes the place of the PAM one, but
 * only for services made afterwards; earlier ones keep what they were given.
 */
#include "editor/editor_services.h"

#include "bridge/native_services.h"

#include <utility>

#include "editor/native_platform.h"
#include "editor/owner_prompt.h"

namespace {

// A static inside the function is built on first use, so it is ready whichever caller comes first.
std::shared_ptr<OwnerAuthenticator> &authenticatorOverride() {
    static std::shared_ptr<OwnerAuthenticator> authenticator;
    return authenticator;
}

}  // namespace

std::unique_ptr<BridgeServices> makeEditorServices(const OrvelinCoreInterface &core, OrvelinVarovAUHostView *hostView,
                                                   std::shared_ptr<GtkPluginWindowHost> windows) {
    NativePlatform platform;
    platform.mainThread = std::make_shared<GtkMainThreadPoster>();
    platform.drags = std::make_shared<GtkDragStarter>(hostView);
    platform.pluginWindows = std::move(windows);
    platform.owner = authenticatorOverride() ? authenticatorOverride() : std::make_shared<PamOwnerAuthenticator>();
    platform.resources = core.resourcesPath;
    return std::make_unique<NativeServices>(std::move(platform));
}

void setEditorOwnerAuthenticator(std::shared_ptr<OwnerAuthenticator> authenticator) {
    authenticatorOverride() = std::move(authenticator);
}
