// The presets the LV2 bundle ships: each sets every control port (the
// defaults where it names no other value) and the rack. Hosts list them by
// label; their URIs, like port symbols, never change once released.
#pragma once

#include <array>
#include <initializer_list>
#include <string_view>
#include <utility>

struct LV2Preset {
    std::string_view name;   // the URI's last part
    std::string_view label;
    std::initializer_list<std::pair<std::string_view, double>> settings;  // by setting key
    std::string_view rack;   // the text of a "dspRack" message
};

inline const std::array<LV2Preset, 5> kPresets{{
    {"natural", "Natural tuning",
     {{"retuneMs", 40.0}, {"flexAmt", 0.3}},
     R"([{"name":"TUNE","amount":0.6,"active":true},{"name":"COMP","amount":0.65,"active":true},{"name":"REVERB","amount":0.45,"active":true}])"},
    {"hard-tune", "Hard tune",
     {{"retuneMs", 0.0}, {"flexAmt", 0.0}, {"satAmt", 0.3}},
     R"([{"name":"TUNE","amount":1,"active":true},{"name":"SATURACJA","amount":0.5,"active":true},{"name":"COMP","amount":0.7,"active":true}])"},
    {"phone-call", "Phone call",
     {{"retuneMs", 20.0}, {"meterSimMode", 4.0}, {"reverbMix", 0.1}},
     R"([{"name":"TUNE","amount":0.6,"active":true},{"name":"COMP","amount":0.65,"active":true},{"name":"METER","amount":1,"active":true}])"},
    {"half-time-dream", "Half-time dream",
     {{"halfMix", 0.6}, {"reverbMix", 0.6}, {"delayMix", 0.35}, {"preDelayMs", 60.0}},
     R"([{"name":"TUNE","amount":0.6,"active":true},{"name":"HALFTIME","amount":0.65,"active":true},{"name":"REVERB","amount":0.6,"active":true}])"},
    {"polished-lead", "Polished lead",
     {{"retuneMs", 15.0}, {"mixPolish", 0.8}, {"compThreshDb", -24.0}, {"compRatio", 5.0}},
     R"([{"name":"TUNE","amount":0.6,"active":true},{"name":"COMP","amount":0.7,"active":true},{"name":"MIX","amount":0.6,"active":true},{"name":"REVERB","amount":0.35,"active":true}])"},
}};
