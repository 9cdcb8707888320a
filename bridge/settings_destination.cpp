#include "bridge/settings_destination.h"

#include "bridge/rack_message.h"
#include "bridge/settings_message.h"

SettingsDestination::~SettingsDestination() = default;

namespace {

class ProcessWideSettings final : public SettingsDestination {
public:
    void settings(const PageValue &body) override { applySettingsMessage(body); }
    void rack(const PageValue &body) override { applyRackMessage(body); }
};

}  // namespace

SettingsDestination &processWideSettings() {
    static ProcessWideSettings destination;
    return destination;
}
