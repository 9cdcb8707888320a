// Every effect setting, stated once. Each row of the list below gives a
// setting's key (also the name of its field in the settings block and in a
// call's snapshot), its kind (which fixes the type it is stored as), its range
// and starting value, how it reads to a person, and the control port a plug-in
// format makes of it. The settings block, the per-call snapshot, the settings
// message, the offline renderer's options and help, and the LV2 ports and
// editor protocol are all expanded from this list, so none can drift from
// another. A new setting is one row here plus the code that uses it.
//
// Plain data: the standard library only. Bounds and defaults are written as
// the doubles the settings message clamps with; a setting stored as a float
// starts from that double rounded to float.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

enum class SettingKind {
    Number,       // any value in the range
    WholeNumber,  // the plug-in truncates toward zero
    Switch,       // off or on (0 or 1)
};

// The type a setting of each kind is stored as.
template <SettingKind kind>
struct SettingStorage;
template <>
struct SettingStorage<SettingKind::Number> {
    using type = float;
};
template <>
struct SettingStorage<SettingKind::WholeNumber> {
    using type = int32_t;
};
template <>
struct SettingStorage<SettingKind::Switch> {
    using type = bool;
};
template <SettingKind kind>
using SettingValue = typename SettingStorage<kind>::type;

// A named value of a setting that picks one of a few things.
struct SettingChoice {
    std::string_view label;
    int value;
};

inline constexpr std::array<SettingChoice, 12> kKeyChoices{{
    {"C", 0}, {"C#", 1}, {"D", 2}, {"D#", 3}, {"E", 4}, {"F", 5},
    {"F#", 6}, {"G", 7}, {"G#", 8}, {"A", 9}, {"A#", 10}, {"B", 11},
}};
inline constexpr std::array<SettingChoice, 2> kScaleChoices{{{"Major", 0}, {"Minor", 1}}};
inline constexpr std::array<SettingChoice, 5> kPlaybackChoices{{
    {"Original", 0}, {"Spotify", 1}, {"YouTube", 2}, {"Apple", 3}, {"Phone", 4},
}};
// What MIDI notes coming in do: nothing, name the note to aim at, or make
// up the scale (the held notes' pitch classes).
inline constexpr std::array<SettingChoice, 3> kMidiModeChoices{{{"Off", 0}, {"Notes", 1}, {"Chord", 2}}};
enum class MidiMode : int32_t { Off = 0, Notes = 1, Chord = 2 };
inline constexpr std::span<const SettingChoice> kNoChoices{};

// X(key, kind, lower, upper, default, unit, label, step, port symbol, port name, port group, logarithmic, choices)
//
// unit: "ms", "Hz", "dB", "semitones", ":1"; empty for a plain number or a
// fraction. label: as the page labels the control. step: the finest change the
// editor's control makes. The port columns are the LV2 control input's symbol
// (hosts store values by it: once released it never changes meaning), name,
// port group (the module it belongs to) and whether hosts should draw it on a
// logarithmic scale. The rows' order is the order the settings message stores
// them. Released rows keep their places; a new one goes at the end of the
// later effect settings, whose LV2 ports come after every port of the first
// release, so that no port a host has stored moves.
// clang-format off
#define ORVELIN_FIRST_EFFECT_SETTINGS(X)                                                                                \
    X(rootKey,      WholeNumber, 0,     11,    4,     "",          "Key",                 1,    "key",          "Key",             "tune",       false, kKeyChoices)      \
    X(scaleMinor,   Switch,      0,     1,     1,     "",          "Minor scale",         1,    "scale",        "Scale",           "tune",       false, kScaleChoices)    \
    X(retuneMs,     Number,      0.0,   100.0, 0.0,   "ms",        "Retune",              1,    "retune",       "Retune",          "tune",       false, kNoChoices)       \
    X(flexAmt,      Number,      0.0,   1.0,   0.0,   "",          "Flex",                0.01, "flex",         "Flex",            "tune",       false, kNoChoices)       \
    X(transposeSt,  Number,      -12.0, 12.0,  0.0,   "semitones", "Transpose",           1,    "transpose",    "Transpose",       "tune",       false, kNoChoices)       \
    X(satAmt,       Number,      0.0,   1.0,   0.15,  "",          "Drive",               0.01, "drive",        "Drive",           "tone",       false, kNoChoices)       \
    X(hpfHz,        Number,      20.0,  300.0, 85.0,  "Hz",        "High-pass",           1,    "highpass",     "High-pass",       "tone",       true,  kNoChoices)       \
    X(reverbMix,    Number,      0.0,   1.0,   0.42,  "",          "Reverb",              0.01, "reverb",       "Reverb",          "space",      false, kNoChoices)       \
    X(preDelayMs,   Number,      0.0,   250.0, 28.0,  "ms",        "Pre-delay",           1,    "predelay",     "Pre-delay",       "space",      false, kNoChoices)       \
    X(delayMix,     Number,      0.0,   1.0,   0.22,  "",          "Echo",                0.01, "echo",         "Echo",            "space",      false, kNoChoices)       \
    X(compThreshDb, Number,      -48.0, 0.0,   -18.0, "dB",        "Threshold",           0.5,  "threshold",    "Threshold",       "compressor", false, kNoChoices)       \
    X(compRatio,    Number,      1.0,   20.0,  4.0,   ":1",        "Ratio",               0.1,  "ratio",        "Ratio",           "compressor", true,  kNoChoices)       \
    X(compMakeupDb, Number,      0.0,   18.0,  4.0,   "dB",        "Makeup",              0.5,  "makeup",       "Makeup",          "compressor", false, kNoChoices)       \
    X(halfMix,      Number,      0.0,   1.0,   0.75,  "",          "Half-time mix",       0.01, "halftime_mix", "Half-time mix",   "halftime",   false, kNoChoices)       \
    X(mixPolish,    Number,      0.0,   1.0,   0.55,  "",          "Polish",              0.01, "polish",       "Polish",          "tone",       false, kNoChoices)       \
    X(meterSimMode, WholeNumber, 0,     4,     0,     "",          "Playback simulation", 1,    "playback",     "Playback target", "playback",   false, kPlaybackChoices)

// Effect settings added after the first release.
#define ORVELIN_LATER_EFFECT_SETTINGS(X) \
    X(midiMode,     WholeNumber, 0,     2,     1,     "",          "MIDI",                1,    "midi_mode",    "MIDI notes",      "tune",       false, kMidiModeChoices)

#define ORVELIN_EFFECT_SETTINGS(X) ORVELIN_FIRST_EFFECT_SETTINGS(X) ORVELIN_LATER_EFFECT_SETTINGS(X)

// The switch that passes the sound through untouched. Last, and read before
// the others by each render call. Its port is the host's enable switch, on
// when the plug-in processes: the port's value is the opposite of the setting.
#define ORVELIN_BYPASS_SETTING(X) \
    X(bypass,       Switch,      0,     1,     0,     "",          "Bypass",              1,    "enabled",      "Enabled",         "",           false, kNoChoices)

#define ORVELIN_SETTINGS(X) ORVELIN_EFFECT_SETTINGS(X) ORVELIN_BYPASS_SETTING(X)
// clang-format on

// The number of rows.
#define ORVELIN_COUNT_SETTING(...) +1
inline constexpr std::size_t kSettingCount = 0 ORVELIN_SETTINGS(ORVELIN_COUNT_SETTING);
// The effect settings, and those of them that came with the first release.
inline constexpr std::size_t kEffectSettingCount = 0 ORVELIN_EFFECT_SETTINGS(ORVELIN_COUNT_SETTING);
inline constexpr std::size_t kFirstEffectSettingCount = 0 ORVELIN_FIRST_EFFECT_SETTINGS(ORVELIN_COUNT_SETTING);
#undef ORVELIN_COUNT_SETTING

// Whether the row at `setting` is one of the later effect settings.
constexpr bool isLaterSetting(std::size_t setting) {
    return setting >= kFirstEffectSettingCount && setting < kEffectSettingCount;
}
