// Every effect setting a page, a host or a plug-in format can set, as values
// to look up by key or index: its key, the range the settings message clamps
// it into, the value the plug-in starts with, and how it reads to a person.
// Made from the settings table, in its order, so that the settings message,
// the offline renderer's warnings and help, and the control ports made from
// it can never disagree.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "engine/settings_table.h"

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
inline constexpr std::array<SettingRange, kSettingCount> kSettingRanges{{
#define ORVELIN_SETTING_RANGE(key, kind, lower, upper, byDefault, unit, label, step, ...) \
    {#key, label, lower, upper, byDefault, unit, SettingKind::kind, step},
    ORVELIN_SETTINGS(ORVELIN_SETTING_RANGE)
#undef ORVELIN_SETTING_RANGE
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
