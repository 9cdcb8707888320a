#include "bridge/settings_message.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "bridge/numeric_text.h"
#include "bridge/setting_fields.h"
#include "bridge/setting_ranges.h"
#include "engine/dsp_block.h"

namespace {

// A value that reads as no number (null, array, dictionary, NaN) counts as
// absent and leaves the field as it was. Clamping in double before the
// conversion keeps the cast in range; for the integer fields the cast then
// truncates toward zero, which with whole bounds is the same as truncating
// first.
template <typename Field>
void store(const PageValue &body, const SettingRange &range, std::atomic<Field> &field) {
    const PageValue *value = body.field(range.key);
    if (value == nullptr) return;
    const std::optional<double> number = value->toNumber();
    if (!number) return;
    field.store(static_cast<Field>(clampUpperFirst(*number, range.lower, range.upper)));
}

void store(const PageValue &body, const SettingRange &range, std::atomic<bool> &field) {
    const PageValue *value = body.field(range.key);
    if (value == nullptr) return;
    const std::optional<bool> flag = value->toBoolean();
    if (!flag) return;
    field.store(*flag);
}

}  // namespace

void applySettingsMessage(const PageValue &body, DspBlock &block) {
    if (!body.isDictionary()) return;
    // A fixed order whatever order the page wrote its keys in: the render may
    // read between any two stores, and sees a prefix of the table.
    for (std::size_t setting = 0; setting < kSettingRanges.size(); ++setting) {
        std::visit([&](auto member) { store(body, kSettingRanges[setting], block.*member); }, kSettingFields[setting]);
    }
}
