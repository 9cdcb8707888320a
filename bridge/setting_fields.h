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
    &DspBlock::rootKey,     &DspBlock::scaleMinor,   &DspBlock::retuneMs,     &DspBlock::flexAmt,
    &DspBlock::transposeSt, &DspBlock::satAmt,       &DspBlock::hpfHz,        &DspBlock::reverbMix,
    &DspBlock::preDelayMs,  &DspBlock::delayMix,     &DspBlock::compThreshDb, &DspBlock::compRatio,
    &DspBlock::compMakeupDb, &DspBlock::halfMix,     &DspBlock::mixPolish,    &DspBlock::meterSimMode,
    &DspBlock::bypass,
};
