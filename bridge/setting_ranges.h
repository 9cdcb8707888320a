// Every effect setting a page, a host or a plug-in format can set: its key,
// the range the settings message clamps it into, the value the plug-in starts
// with, and how it reads to a person. One table for all of them, so that the
// settings message, the offline renderer's warnings and help, and any control
// ports made from it can never disagree. Plain values only: no engine types.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

enum class SettingKind {
    Number,       // any value in the range
    WholeNumber,  // the plug-in truncates toward zero
    Switch,       // off or on (0 or 1)
};

struct SettingRange {
    std::string_view key;    // as the page's "dspParam" message names it
    std::string_view label;  // as the page labels its control
    double lower;
    double upper;
    double defaultValue;     // the value before any message
    std::string_view unit;   // "ms", "Hz", "dB", ...; empty for a plain number or fraction
    SettingKind kind;
    double step;             // the finest change the editor's control for it makes
};

// In the order the settings message stores them.
inline constexpr std::array<SettingRange, 17> kSettingRanges{{
    {"rootKey", "Key", 0, 11, 4, "", SettingKind::WholeNumber, 1},
    {"scaleMinor", "Minor scale", 0, 1, 1, "", SettingKind::Switch, 1},
    {"retuneMs", "Retune", 0.0, 100.0, 0.0, "ms", SettingKind::Number, 1},
    {"flexAmt", "Flex", 0.0, 1.0, 0.0, "", SettingKind::Number, 0.01},
    {"transposeSt", "Transpose", -12.0, 12.0, 0.0, "semitones", SettingKind::Number, 1},
    {"satAmt", "Drive", 0.0, 1.0, 0.15, "", SettingKind::Number, 0.01},
    {"hpfHz", "High-pass", 20.0, 300.0, 85.0, "Hz", SettingKind::Number, 1},
    {"reverbMix", "Reverb", 0.0, 1.0, 0.42, "", SettingKind::Number, 0.01},
    {"preDelayMs", "Pre-delay", 0.0, 250.0, 28.0, "ms", SettingKind::Number, 1},
    {"delayMix", "Echo", 0.0, 1.0, 0.22, "", SettingKind::Number, 0.01},
    {"compThreshDb", "Threshold", -48.0, 0.0, -18.0, "dB", SettingKind::Number, 0.5},
    {"compRatio", "Ratio", 1.0, 20.0, 4.0, ":1", SettingKind::Number, 0.1},
    {"compMakeupDb", "Makeup", 0.0, 18.0, 4.0, "dB", SettingKind::Number, 0.5},
    {"halfMix", "Half-time mix", 0.0, 1.0, 0.75, "", SettingKind::Number, 0.01},
    {"mixPolish", "Polish", 0.0, 1.0, 0.55, "", SettingKind::Number, 0.01},
    {"meterSimMode", "Playback simulation", 0, 4, 0, "", SettingKind::WholeNumber, 1},
    {"bypass", "Bypass", 0, 1, 0, "", SettingKind::Switch, 1},
}};

// Where `key` stands in kSettingRanges; kSettingRanges.size() when nowhere.
constexpr std::size_t settingIndex(std::string_view key) {
    std::size_t index = 0;
    while (index < kSettingRanges.size() && kSettingRanges[index].key != key) ++index;
    return index;
}

// The entry for `key`, or null.
constexpr const SettingRange *findSettingRange(std::string_view key) {
    const std::size_t index = settingIndex(key);
    return index < kSettingRanges.size() ? &kSettingRanges[index] : nullptr;
}

// The entry for a key known when compiling; an unknown key does not compile.
// (By index, not pointer: the sanitizers' null checks keep a pointer test out
// of constant evaluation.)
consteval const SettingRange &settingRange(std::string_view key) {
    const std::size_t index = settingIndex(key);
    if (index == kSettingRanges.size()) throw "no such setting";
    return kSettingRanges[index];
}
