/*
 * Stores one port's float in the block: the index picks a range and, from a matching table, a
 * member pointer, whose field type decides the conversion.
 */
#include "formats/lv2/plugin/port_settings.h"

#include <cmath>
#include <type_traits>
#include <variant>

#include "bridge/numeric_text.h"
#include "bridge/setting_fields.h"
#include "bridge/setting_ranges.h"
#include "engine/dsp_block.h"
#include "formats/lv2/plugin/lv2_ports.h"

static_assert(kSettingRanges.back().key == kEnabledKey, "the enable switch is the last setting");

void storePortSetting(DspBlock &block, std::size_t setting, float portValue) {
    // NaN must stop here, since converting it to an integer field below would be undefined.
    if (setting >= kSettingFields.size() || std::isnan(portValue)) return;
    const SettingRange &range = kSettingRanges[setting];
    const double value = clampUpperFirst(static_cast<double>(portValue), range.lower, range.upper);
    std::visit(
        [&](auto member) {
            auto &field = block.*member;
            using Value = decltype(field.load());
            if constexpr (std::is_same_v<Value, bool>) {
                // The enable switch is stored inverted: a clamped 0 stores true (bypassed),
                // anything else false.
                field.store(range.key == kEnabledKey ? value == 0.0 : value != 0.0);
            } else {
                field.store(static_cast<Value>(value));
            }
        },
        kSettingFields[setting]);
}
