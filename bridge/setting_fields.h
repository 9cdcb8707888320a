// The settings block's field behind each entry of the settings table, in
// the table's order: where a setting, by whatever road it comes (a page's
// message, a host's control port), is stored.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <variant>

#include "bridge/setting_ranges.h"
#include "engine/dsp_block.h"

using SettingField = std::variant<std::atomic<float> DspBlock::*, std::atomic<int32_t> DspBlock::*,
                                  std::atomic<bool> DspBlock::*>;

inline constexpr std::array<SettingField, kSettingRanges.size()> kSettingFields{
#define ORVELIN_FIELD_POINTER(key, ...) &DspBlock::key,
    ORVELIN_SETTINGS(ORVELIN_FIELD_POINTER)
#undef ORVELIN_FIELD_POINTER
};
