// What the LV2 plug-in's UI knows of its instance: the control values as the
// host last told them, the newest readings and the rack. It turns them into
// what the page shows, and the page's settings message into the port writes
// the host should hear of, and no others: the page reports its whole set of
// values on every change, rounded to its controls' steps, so a value within
// half a step of the host's is the host's own value coming back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "formats/lv2/plugin/lv2_ports.h"
#include "formats/au/orvelin_entries.h"

struct HostValues {
    HostValues();
    std::array<float, kSettingPorts.size()> settings;  // port values, by setting
    // The count of clipped runs is not a number until the host tells it, so
    // an editor never takes a made-up count for the plug-in's.
    std::array<float, kMeterPorts.size()> meters;
    float targetFromMidi = 0.0f;  // the port saying a MIDI note chose the note aimed at
    nlohmann::json rack;  // null until the plug-in has told it
};

struct PortWrite {
    uint32_t port;
    float value;
    friend bool operator==(const PortWrite &, const PortWrite &) = default;
};

// The settings as the page's settings message has them: numbers in the
// message's units, the key's root and the playback target whole, the scale
// and bypass as flags.
nlohmann::json pageSettings(const HostValues &values);

// The ports a settings message from the page moves: each known key whose
// value lies more than half the control's step from the host's, clamped into
// its range as the plug-in would. The values are taken as the host's from
// then on.
std::vector<PortWrite> portWritesForPage(HostValues &values, const nlohmann::json &pageSettings);

// The page's meter reading from the meter ports.
OrvelinVarovMeters pageMeters(const std::array<float, kMeterPorts.size()> &meters);

// The meters message to the editor process: the page's reading, and with it
// the plug-in's count of clipped runs once the host has told it. Each step on
// the way keeps only the newest message; the count still says whether the
// output clipped since the one before.
// With `targetFromMidi` the message says so ("targetFromMidi": true).
nlohmann::json metersMessage(const std::array<float, kMeterPorts.size()> &meters, bool targetFromMidi = false);

// The count of clipped runs a meters message carries: none when it has none
// or something other than a count.
std::optional<uint32_t> clipCountOf(const nlohmann::json &message);
