#include "bridge/settings_message.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>

#include "bridge/numeric_text.h"
#include "engine/dsp_block.h"

namespace {

// A value that reads as no number (null, array, dictionary, NaN) counts as
// absent and leaves the field as it was. Clamping in double before the
// conversion keeps the cast in range; for the integer fields the cast then
// truncates toward zero, which with whole bounds is the same as truncating
// first.
template <typename Field>
void storeNumber(const PageValue &body, std::string_view key, std::atomic<Field> &field, double lower, double upper) {
    const PageValue *value = body.field(key);
    if (value == nullptr) return;
    const std::optional<double> number = value->toNumber();
    if (!number) return;
    field.store(static_cast<Field>(clampUpperFirst(*number, lower, upper)));
}

void storeBoolean(const PageValue &body, std::string_view key, std::atomic<bool> &field) {
    const PageValue *value = body.field(key);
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
    storeNumber(body, "rootKey", gDsp.rootKey, 0, 11);
    storeBoolean(body, "scaleMinor", gDsp.scaleMinor);
    storeNumber(body, "retuneMs", gDsp.retuneMs, 0.0, 100.0);
    storeNumber(body, "flexAmt", gDsp.flexAmt, 0.0, 1.0);
    storeNumber(body, "transposeSt", gDsp.transposeSt, -12.0, 12.0);
    storeNumber(body, "satAmt", gDsp.satAmt, 0.0, 1.0);
    storeNumber(body, "hpfHz", gDsp.hpfHz, 20.0, 300.0);
    storeNumber(body, "reverbMix", gDsp.reverbMix, 0.0, 1.0);
    storeNumber(body, "preDelayMs", gDsp.preDelayMs, 0.0, 250.0);
    storeNumber(body, "delayMix", gDsp.delayMix, 0.0, 1.0);
    storeNumber(body, "compThreshDb", gDsp.compThreshDb, -48.0, 0.0);
    storeNumber(body, "compRatio", gDsp.compRatio, 1.0, 20.0);
    storeNumber(body, "compMakeupDb", gDsp.compMakeupDb, 0.0, 18.0);
    storeNumber(body, "halfMix", gDsp.halfMix, 0.0, 1.0);
    storeNumber(body, "mixPolish", gDsp.mixPolish, 0.0, 1.0);
    storeNumber(body, "meterSimMode", gDsp.meterSimMode, 0, 4);
    storeBoolean(body, "bypass", gDsp.bypass);
}
