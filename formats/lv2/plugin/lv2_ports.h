// The LV2 plug-in's ports, in index order: what each one is, for the plug-in
// itself and for the description hosts read (written from this table at
// build time, so the two cannot disagree). Hosts store control values by
// symbol: a symbol, once released, never changes meaning.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "bridge/setting_ranges.h"
#include "engine/meter_scale.h"
#include "engine/settings_table.h"

inline constexpr std::string_view kPluginUri = "urn:orvelin:varov";
// The rack (which modules, in which order, active or not) is one property
// of the plug-in: its value is the text of a "dspRack" message.
inline constexpr std::string_view kRackPropertyUri = "urn:orvelin:varov#rack";

enum PortIndex : uint32_t {
    kInLeft = 0,
    kInRight = 1,
    kOutLeft = 2,
    kOutRight = 3,
    kControlIn = 4,   // atom sequence: patch:Set / patch:Get of the rack
    kMidiOut = 5,     // atom sequence: the notes heard, as MIDI note-on/off at the frame each is known
    kFirstSetting = 6,
};

// One control input per setting. The settings of the first release have
// theirs from kFirstSetting on, in the order of the settings table with the
// enable switch last; those added later come after every port of the first
// release (see settingPort).
struct SettingPort {
    std::string_view symbol;
    std::string_view name;
    std::string_view group;   // symbol of the port group (the module it belongs to)
    bool logarithmic = false;
    std::span<const SettingChoice> scalePoints = {};  // an enumeration when not empty
};

// The bypass setting is the host's enable switch (lv2:enabled), on when the
// plug-in processes: its port value is the opposite of "bypass".
inline constexpr std::array<SettingPort, kSettingRanges.size()> kSettingPorts{{
#define ORVELIN_SETTING_PORT(key, kind, lower, upper, byDefault, unit, label, step, symbol, name, group, logarithmic, \
                             choices)                                                                               \
    {symbol, name, group, logarithmic, choices},
    ORVELIN_SETTINGS(ORVELIN_SETTING_PORT)
#undef ORVELIN_SETTING_PORT
}};

// The key of the setting whose port is the enable switch.
#define ORVELIN_SETTING_KEY(key, ...) #key
inline constexpr std::string_view kEnabledKey = ORVELIN_BYPASS_SETTING(ORVELIN_SETTING_KEY);
#undef ORVELIN_SETTING_KEY

// The settings whose ports come with the first release: the first effect
// settings and the enable switch.
inline constexpr uint32_t kFirstReleaseSettingPorts = static_cast<uint32_t>(kFirstEffectSettingCount) + 1;
inline constexpr uint32_t kLatencyPort = kFirstSetting + kFirstReleaseSettingPorts;

// Readings the plug-in reports to the host after every block.
struct MeterPort {
    std::string_view symbol;
    std::string_view name;
    double lower;
    double upper;
    std::string_view unit;  // as in the settings table: "dB", "Hz", ""
    bool integer = false;
    bool toggled = false;  // off (0) or on (1)
};

// A clipped run, one whose output reached full scale on either side, is
// counted rather than flagged: a host hands its UI only the newest value, so
// a flag set for one run could be overwritten by the next before anyone saw
// it, while a count that moved says a clip happened however many values were
// dropped. The count wraps before a float can no longer hold each whole number.
inline constexpr uint32_t kClipCountWrap = 1u << 24;

inline constexpr std::array<MeterPort, 18> kMeterPorts{{
    {"peak_l", "Peak left", kSilenceDb, 0, "dB"},
    {"peak_r", "Peak right", kSilenceDb, 0, "dB"},
    {"rms_l", "RMS left", kSilenceDb, 0, "dB"},
    {"rms_r", "RMS right", kSilenceDb, 0, "dB"},
    {"gain_reduction", "Gain reduction", -48, 0, "dB"},
    {"correlation", "Correlation", -1, 1, ""},
    {"pitch_hz", "Pitch", 0, 880, "Hz"},
    {"pitch_note", "Pitch note", -1, 127, "", true},
    {"pitch_cents", "Pitch offset", -50, 50, "cents"},
    {"band_1", "Band 1", 0, 1, ""},
    {"band_2", "Band 2", 0, 1, ""},
    {"band_3", "Band 3", 0, 1, ""},
    {"band_4", "Band 4", 0, 1, ""},
    {"band_5", "Band 5", 0, 1, ""},
    {"band_6", "Band 6", 0, 1, ""},
    {"band_7", "Band 7", 0, 1, ""},
    {"band_8", "Band 8", 0, 1, ""},
    // After every other reading, so no port before it moves.
    {"clips", "Clipped runs", 0, kClipCountWrap - 1, "", true},
}};
// Where each reading stands in kMeterPorts.
enum MeterReading : std::size_t {
    kPeakLeftDb, kPeakRightDb, kRmsLeftDb, kRmsRightDb, kGainReductionDb, kCorrelation,
    kPitchHz, kPitchNote, kPitchCents, kFirstBand, kClippedRuns = kFirstBand + kBandCount,
};
static_assert(kMeterPorts[kPitchCents].symbol == "pitch_cents" && kMeterPorts[kFirstBand].symbol == "band_1");
static_assert(kMeterPorts[kClippedRuns].symbol == "clips" && kClippedRuns + 1 == kMeterPorts.size());

inline constexpr uint32_t kFirstMeter = kLatencyPort + 1;
// One past the last reading: the end of the meters' range of indices.
inline constexpr uint32_t kMeterEnd = kFirstMeter + static_cast<uint32_t>(kMeterPorts.size());
// The rack, when asked or changed: an atom output after the notes. Ardour
// copies a plug-in's MIDI into the track's MIDI streams counting every atom
// output in index order, so one ahead of the notes would take their place.
inline constexpr uint32_t kNotifyOut = kMeterEnd;
static_assert(kMidiOut < kNotifyOut, "the notes must be the first atom output");

// Ports added after the first release, after all of its ports so that none
// of those moves: the MIDI notes to aim at (an atom sequence of MIDI
// events), the control inputs of the later settings, and whether a MIDI note
// chose the note aimed at.
inline constexpr uint32_t kMidiIn = kNotifyOut + 1;
inline constexpr uint32_t kFirstLaterSetting = kMidiIn + 1;
inline constexpr uint32_t kTargetFromMidiOut =
    kFirstLaterSetting + static_cast<uint32_t>(kEffectSettingCount - kFirstEffectSettingCount);
inline constexpr MeterPort kTargetFromMidiPort{"pitch_from_midi", "Note from MIDI", 0, 1, "", false, true};
inline constexpr uint32_t kPortCount = kTargetFromMidiOut + 1;

// The port of the setting at `setting` in the settings table.
constexpr uint32_t settingPort(std::size_t setting) {
    if (isLaterSetting(setting)) return kFirstLaterSetting + static_cast<uint32_t>(setting - kFirstEffectSettingCount);
    if (setting < kFirstEffectSettingCount) return kFirstSetting + static_cast<uint32_t>(setting);
    return kFirstSetting + static_cast<uint32_t>(kFirstEffectSettingCount);  // the enable switch
}

// The setting whose port is `port`; kSettingPorts.size() for any other port.
constexpr std::size_t settingOfPort(uint32_t port) {
    for (std::size_t s = 0; s < kSettingPorts.size(); ++s) {
        if (settingPort(s) == port) return s;
    }
    return kSettingPorts.size();
}

static_assert(settingPort(kSettingPorts.size() - 1) == kLatencyPort - 1, "the enable switch keeps its port");
static_assert(settingOfPort(kLatencyPort) == kSettingPorts.size() && settingOfPort(kFirstLaterSetting) == kFirstEffectSettingCount);

struct PortGroup {
    std::string_view symbol;
    std::string_view name;
};

inline constexpr std::array<PortGroup, 6> kPortGroups{{
    {"tune", "Tune"},
    {"compressor", "Compressor"},
    {"space", "Space"},
    {"tone", "Tone"},
    {"halftime", "Half-time"},
    {"playback", "Playback"},
}};
