// The page services of an editor: every channel that is not a settings or
// rack message, built from the platform-free pieces of the bridge and the
// few platform interfaces they need.
#pragma once

#include <filesystem>
#include <memory>

#include "bridge/bridge_services.h"
#include "bridge/drag_out.h"
#include "bridge/http_proxy.h"
#include "bridge/main_thread.h"
#include "bridge/owner_confirmation.h"
#include "bridge/plugin_windows.h"

// What the services need from the platform. Each interface may be null:
// that service then does nothing (an HTTP request is still sent without a
// poster, and its answer dropped).
struct NativePlatform {
    // Posts from any thread to the main loop; answers of HTTP requests and
    // owner confirmations come back through it.
    std::shared_ptr<MainThreadPoster> mainThread;
    std::shared_ptr<DragStarter> drags;
    std::shared_ptr<PluginWindowHost> pluginWindows;
    std::shared_ptr<OwnerAuthenticator> owner;
    // The bundle's resources folder, where plug-in pages live under
    // plugins/<slug>/ (ownBundleResourcesPath()); empty outside a bundle.
    std::filesystem::path resources;
    std::filesystem::path previewRoot = developmentPreviewRoot();
};

class NativeServices final : public BridgeServices {
public:
    explicit NativeServices(NativePlatform platform, HttpProxy::Options httpOptions = {});
    ~NativeServices() override;

    void touchId(std::shared_ptr<PageTarget> reply) override;
    void cacheSample(const PageValue &body, std::shared_ptr<PageTarget> reply) override;
    void nativeDrag(const PageValue &body, std::shared_ptr<PageTarget> reply) override;
    void openPlugin(const PageValue &body, std::shared_ptr<PageTarget> reply) override;
    void nativeHttp(const PageValue &body, std::shared_ptr<PageTarget> reply) override;

    // The child window table, for the platform's window-close handling and
    // for closing every child window when the editor goes.
    ChildPluginWindows &childPluginWindows() noexcept { return childWindows_; }

private:
    NativePlatform platform_;
    ChildPluginWindows childWindows_;
    // Last, so it is destroyed first: its worker stops before anything it
    // could reach goes away.
    HttpProxy http_;
};
