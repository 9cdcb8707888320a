/*
 * Carries the value of a control port into the matching atomic field of the engine's settings
 * block. A setting's index selects both its range and its field from two parallel tables, and the
 * value is clamped before it is converted to the field's type. Each setting is stored on its own,
 * so a reader may see a new value of one beside an old value of another.
 */
#include "lv2/port_settings.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>

#include "bridge/numeric_text.h"
#include "bridge/setting_ranges.h"
#include "engine/dsp_block.h"
#include "lv2/lv2_ports.h"

namespace {

// The field behind each entry of kSettingRanges, in its order.
struct SettingField {
    std::atomic<float> DspBlock::*number = nullptr;
    std::atomic<int32_t> DspBlock::*whole = nullptr;
    std::atomic<bool> DspBlock::*flag = nullptr;
};

// One pointer is set per entry, and its column decides the conversion. A new setting needs its
// entry at the same position as in kSettingRanges: a shifted one would write to another field, and
// a missing one leaves all three pointers null at the end.
constexpr std::array<SettingField, kSettingRanges.size()> kFields{{
    {nullptr, &DspBlock::rootKey, nullptr},
    {nullptr, nullptr, &DspBlock::scaleMinor},
    {&DspBlock::retuneMs},
    {&DspBlock::flexAmt},
    {&DspBlock::transposeSt},
    {&DspBlock::satAmt},
    {&DspBlock::hpfHz},
    {&DspBlock::reverbMix},
    {&DspBlock::preDelayMs},
    {&DspBlock::delayMix},
    {&DspBlock::compThreshDb},
    {&DspBlock::compRatio},
    {&DspBlock::compMakeupDb},
    {&DspBlock::halfMix},
    {&DspBlock::mixPolish},
    {nullptr, &DspBlock::meterSimMode, nullptr},
    {nullptr, nullptr, &DspBlock::bypass},
}};

// Guards the pairing of the enable switch with `bypass`, the last field above, whose meaning is
// the reverse.
static_assert(kSettingRanges.back().key == kEnabledKey, "the enable switch is the last setting");

}  // namespace

void storePortSetting(DspBlock &block, std::size_t setting, float portValue) {
    // NaN would pass through comparisons unpredictably, so it is ignored and the field keeps its
    // earlier value.
    if (setting >= kFields.size() || std::isnan(portValue)) return;
    const SettingRange &range = kSettingRanges[setting];
    const double value = clampUpperFirst(static_cast<double>(portValue), range.lower, range.upper);
    const SettingField &field = kFields[setting];
    // Whole numbers drop their fraction, so 2.7 becomes 2. Flags are true for a value other than
    // zero, except the enable switch: port value 0 stores true in `bypass`, and 1 stores false.
    if (field.number != nullptr) {
        (block.*field.number).store(static_cast<float>(value));
    } else if (field.whole != nullptr) {
        (block.*field.whole).store(static_cast<int32_t>(value));
    } else if (range.key == kEnabledKey) {
        (block.*field.flag).store(value == 0.0);
    } else {
        (block.*field.flag).store(value != 0.0);
    }
}
