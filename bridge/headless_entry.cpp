#include "bridge/headless_entry.h"

#include <atomic>
#include <optional>

#include "bridge/dispatcher.h"
#include "bridge/page_value_json.h"

namespace {

std::atomic<BridgeServices *> installedServices{nullptr};

}  // namespace

BridgeServices &headlessServices() {
    static BridgeServices none;
    BridgeServices *installed = installedServices.load();
    return installed != nullptr ? *installed : none;
}

void setHeadlessServices(BridgeServices *services) { installedServices.store(services); }

extern "C" int OrvelinVarovPostPageMessage(const char *channel, const char *jsonBody) {
    if (channel == nullptr || jsonBody == nullptr) return kPageMessageMissingArgument;
    try {
        const std::optional<PageValue> body = parsePageJson(jsonBody);
        if (!body) return kPageMessageMalformedJson;
        dispatchPageMessage(channel, *body, nullptr, nullptr, headlessServices());
        return kPageMessageDispatched;
    } catch (...) {
        // Nothing may unwind into a C caller.
        return kPageMessageFailed;
    }
}
