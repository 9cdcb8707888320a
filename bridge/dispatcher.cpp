#include "bridge/dispatcher.h"

#include <array>
#include <utility>


namespace {

enum class Channel { TouchId, DspRack, DspParam, CacheSample, NativeDrag, OpenPlugin, NativeHttp };

// Names are matched exactly: the page script spells them this way, and a
// near miss in letter case is a different (unknown) channel.
constexpr std::array<std::pair<std::string_view, Channel>, 7> kChannels{{
    {"touchId", Channel::TouchId},
    {"dspRack", Channel::DspRack},
    {"dspParam", Channel::DspParam},
    {"cacheSample", Channel::CacheSample},
    {"nativeDrag", Channel::NativeDrag},
    {"openPlugin", Channel::OpenPlugin},
    {"nativeHttp", Channel::NativeHttp},
}};

void route(Channel channel, const PageValue &body, std::shared_ptr<PageTarget> reply, BridgeServices &services,
           SettingsDestination &destination) {
    // The confirmation prompt is started by the message itself; its body
    // carries nothing.
    if (channel == Channel::TouchId) {
        services.touchId(std::move(reply));
        return;
    }
    if (channel == Channel::DspRack) {
        if (body.isArray()) destination.rack(body);
        return;
    }
    if (!body.isDictionary()) return;
    switch (channel) {
        case Channel::DspParam:
            destination.settings(body);
            break;
        case Channel::CacheSample:
            services.cacheSample(body, std::move(reply));
            break;
        case Channel::NativeDrag:
            services.nativeDrag(body, std::move(reply));
            break;
        case Channel::OpenPlugin:
            services.openPlugin(body, std::move(reply));
            break;
        case Channel::NativeHttp:
            services.nativeHttp(body, std::move(reply));
            break;
        case Channel::TouchId:
        case Channel::DspRack:
            break;
    }
}

}  // namespace

void dispatchPageMessage(std::string_view name, const PageValue &body, std::shared_ptr<PageTarget> source,
                         std::shared_ptr<PageTarget> editorWebView, BridgeServices &services,
                         SettingsDestination &destination) noexcept {
    std::shared_ptr<PageTarget> reply = source ? std::move(source) : std::move(editorWebView);
    for (const auto &[channelName, channel] : kChannels) {
        if (name != channelName) continue;
        try {
            route(channel, body, std::move(reply), services, destination);
        } catch (...) {
            // A page message never takes the editor down; a service that
            // failed has nothing it could tell the page.
        }
        return;
    }
}
