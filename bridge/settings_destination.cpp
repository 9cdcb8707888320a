/*
 * Passes each message body unchanged to the function that applies it to the LiveBlock the
 * destination holds.
 */
#include "bridge/settings_destination.h"

#include "bridge/rack_message.h"
#include "bridge/settings_message.h"

SettingsDestination::~SettingsDestination() = default;

void LiveBlockSettings::settings(const PageValue &body) { applySettingsMessage(body, live_.dsp); }

void LiveBlockSettings::rack(const PageValue &body) { applyRackMessage(body, live_); }

SettingsDestination &processWideSettings() {
    // Built on the first call; later calls return the same object.
    static LiveBlockSettings destination(processWideBlock());
    return destination;
}
