/*
 * Routes each page message to the bridge piece that handles it, passing along the page to answer
 * where that piece takes one. A null owner or drag interface ends its message here without an
 * answer.
 */
#include "bridge/native_services.h"

#include <utility>

#include "bridge/sample_cache.h"

// platform_ is declared first, so it is already filled when the other members are built from it;
// reading the moved-from parameter instead would hand them null pointers.
NativeServices::NativeServices(NativePlatform platform, HttpProxy::Options httpOptions)
    : platform_(std::move(platform)),
      childWindows_(platform_.pluginWindows, platform_.resources, platform_.previewRoot),
      http_(platform_.mainThread, httpOptions) {}

NativeServices::~NativeServices() = default;

void NativeServices::touchId(std::shared_ptr<PageTarget> reply) {
    if (platform_.owner) startOwnerConfirmation(*platform_.owner, platform_.mainThread, std::move(reply));
}

void NativeServices::cacheSample(const PageValue &body, std::shared_ptr<PageTarget>) { storeCachedSample(body); }

void NativeServices::nativeDrag(const PageValue &body, std::shared_ptr<PageTarget> reply) {
    if (platform_.drags) handleNativeDrag(body, std::move(reply), *platform_.drags);
}

void NativeServices::openPlugin(const PageValue &body, std::shared_ptr<PageTarget>) { childWindows_.open(body); }

void NativeServices::nativeHttp(const PageValue &body, std::shared_ptr<PageTarget> reply) {
    http_.handle(body, std::move(reply));
}
