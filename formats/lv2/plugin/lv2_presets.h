// The presets the LV2 bundle ships: each sets every control port (the
// defaults where it names no other value) and the rack (its modules and
// their order; a slot's amount changes no sound, so presets leave it out).
// Hosts list them by label; their URIs, like port symbols, never change
// once released. None may clip a voice peaking at −1 dBFS (tested).
#pragma once

#include <array>
#include <initializer_list>
#include <string_view>

#include "bridge/setting_ranges.h"

// One setting's value in a preset, by key: a key the settings table does not
// hold does not compile.
struct PresetValue {
    consteval PresetValue(std::string_view settingKey, double settingValue)
        : key(settingRange(settingKey).key), value(settingValue) {}

    std::string_view key;
    double value;
};

struct LV2Preset {
    std::string_view name;   // the URI's last part
    std::string_view label;
    std::initializer_list<PresetValue> settings;
    std::string_view rack;   // the text of a "dspRack" message
};

inline const std::array<LV2Preset, 5> kPresets{{
    {"natural", "Natural tuning",
     {{"retuneMs", 40.0}, {"flexAmt", 0.3}},
     R"([{"name":"TUNE","active":true},{"name":"COMP","active":true},{"name":"REVERB","active":true}])"},
    {"hard-tune", "Hard tune",
     {{"retuneMs", 0.0}, {"flexAmt", 0.0}, {"satAmt", 0.3}},
     R"([{"name":"TUNE","active":true},{"name":"SATURACJA","active":true},{"name":"COMP","active":true}])"},
    {"phone-call", "Phone call",
     {{"retuneMs", 20.0}, {"meterSimMode", 4.0}, {"reverbMix", 0.1}},
     R"([{"name":"TUNE","active":true},{"name":"COMP","active":true},{"name":"METER","active":true}])"},
    // The replay and the wet space add up past full scale on a loud voice: a
    // gentle compressor after them holds the sum 2 dB under it.
    {"half-time-dream", "Half-time dream",
     {{"halfMix", 0.6}, {"reverbMix", 0.6}, {"delayMix", 0.35}, {"preDelayMs", 60.0},
      {"compThreshDb", -12.0}, {"compRatio", 3.0}},
     R"([{"name":"TUNE","active":true},{"name":"HALFTIME","active":true},{"name":"REVERB","active":true},{"name":"COMP","active":true}])"},
    {"polished-lead", "Polished lead",
     {{"retuneMs", 15.0}, {"mixPolish", 0.8}, {"compThreshDb", -24.0}, {"compRatio", 5.0}},
     R"([{"name":"TUNE","active":true},{"name":"COMP","active":true},{"name":"MIX","active":true},{"name":"REVERB","active":true}])"},
}};
