#include "bridge/headless_entry.h"

#include <atomic>
#include <optional>

#include "bridge/dispatcher.h"
#include "bridge/page_value_json.h"
#include "bridge/sample_cache.h"

namespace {

std::atomic<BridgeServices *> installedServices{nullptr};

// Without a display there is nothing to drag into, no window to open, no
// prompt to show and no page to answer; filling the cache needs none of these.
class HeadlessServices final : public BridgeServices {
public:
    void cacheSample(const PageValue &body, std::shared_ptr<PageTarget>) override { storeCachedSample(body); }
};

}  // namespace

BridgeServices &headlessServices() {
    static HeadlessServices headless;
    BridgeServices *installed = installedServices.load();
    return installed != nullptr ? *installed : headless;
}

void setHeadlessServices(BridgeServices *services) { installedServices.store(services); }

extern "C" int OrvelinVarovPostPageMessage(const char *channel, const char *jsonBody) {
    if (channel == nullptr || jsonBody == nullptr) return kPageMessageMissingArgument;
    try {
        const std::optional<PageValue> body = parsePageJson(jsonBody);
        if (!body) return kPageMessageMalformedJson;
        dispatchPageMessage(channel, *body, nullptr, nullptr, headlessServices(), processWideSettings());
        return kPageMessageDispatched;
    } catch (...) {
        // Nothing may unwind into a C caller.
        return kPageMessageFailed;
    }
}
