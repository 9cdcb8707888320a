#include "bridge/settings_message.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>

#include "bridge/numeric_text.h"
#include "bridge/setting_ranges.h"
#include "engine/dsp_block.h"

namespace {

// A value that reads as no number (null, array, dictionary, NaN) counts as
// absent and leaves the field as it was. Clamping in double before the
// conversion keeps the cast in range; for the integer fields the cast then
// truncates toward zero, which with whole bounds is the same as truncating
// first.
template <typename Field>
void storeNumber(const PageValue &body, const SettingRange &range, std::atomic<Field> &field) {
    const PageValue *value = body.field(range.key);
    if (value == nullptr) return;
    const std::optional<double> number = value->toNumber();
    if (!number) return;
    field.store(static_cast<Field>(clampUpperFirst(*number, range.lower, range.upper)));
}

void storeBoolean(const PageValue &body, const SettingRange &range, std::atomic<bool> &field) {
    const PageValue *value = body.field(range.key);
    if (value == nullptr) return;
    const std::optional<bool> flag = value->toBoolean();
    if (!flag) return;
    field.store(*flag);
}

}  // namespace

void applySettingsMessage(const PageValue &body) {
    if (!body.isDictionary()) return;
    // A fixed order whatever order the page wrote its keys in: the render may
    // read between any two stores, and sees a prefix of this list.
    storeNumber(body, settingRange("rootKey"), gDsp.rootKey);
    storeBoolean(body, settingRange("scaleMinor"), gDsp.scaleMinor);
    storeNumber(body, settingRange("retuneMs"), gDsp.retuneMs);
    storeNumber(body, settingRange("flexAmt"), gDsp.flexAmt);
    storeNumber(body, settingRange("transposeSt"), gDsp.transposeSt);
    storeNumber(body, settingRange("satAmt"), gDsp.satAmt);
    storeNumber(body, settingRange("hpfHz"), gDsp.hpfHz);
    storeNumber(body, settingRange("reverbMix"), gDsp.reverbMix);
    storeNumber(body, settingRange("preDelayMs"), gDsp.preDelayMs);
    storeNumber(body, settingRange("delayMix"), gDsp.delayMix);
    storeNumber(body, settingRange("compThreshDb"), gDsp.compThreshDb);
    storeNumber(body, settingRange("compRatio"), gDsp.compRatio);
    storeNumber(body, settingRange("compMakeupDb"), gDsp.compMakeupDb);
    storeNumber(body, settingRange("halfMix"), gDsp.halfMix);
    storeNumber(body, settingRange("mixPolish"), gDsp.mixPolish);
    storeNumber(body, settingRange("meterSimMode"), gDsp.meterSimMode);
    storeBoolean(body, settingRange("bypass"), gDsp.bypass);
}
