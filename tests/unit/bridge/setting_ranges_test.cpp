// The settings table against the live block it describes: a default that
// drifted from the block's initial value, or a key the table forgot, would
// make hosts built from the table start from other values than the page.
#include <gtest/gtest.h>

#include <atomic>
#include <iterator>
#include <set>
#include <string>
#include <type_traits>
#include <variant>

#include "bridge/setting_ranges.h"
#include "engine/dsp_block.h"

namespace {

using Field = std::variant<std::atomic<int32_t> DspBlock::*, std::atomic<float> DspBlock::*,
                           std::atomic<bool> DspBlock::*>;

struct NamedField {
    const char *key;
    Field field;
};

const NamedField kFields[] = {
    {"rootKey", &DspBlock::rootKey},           {"scaleMinor", &DspBlock::scaleMinor},
    {"retuneMs", &DspBlock::retuneMs},         {"flexAmt", &DspBlock::flexAmt},
    {"transposeSt", &DspBlock::transposeSt},   {"satAmt", &DspBlock::satAmt},
    {"hpfHz", &DspBlock::hpfHz},               {"reverbMix", &DspBlock::reverbMix},
    {"preDelayMs", &DspBlock::preDelayMs},     {"delayMix", &DspBlock::delayMix},
    {"compThreshDb", &DspBlock::compThreshDb}, {"compRatio", &DspBlock::compRatio},
    {"compMakeupDb", &DspBlock::compMakeupDb}, {"halfMix", &DspBlock::halfMix},
    {"mixPolish", &DspBlock::mixPolish},       {"meterSimMode", &DspBlock::meterSimMode},
    {"bypass", &DspBlock::bypass},
};

TEST(SettingRanges, DefaultsAreTheBlocksInitialValuesAndKindsMatchTheFields) {
    const DspBlock fresh;
    for (const NamedField &named : kFields) {
        const SettingRange *range = findSettingRange(named.key);
        ASSERT_NE(range, nullptr) << named.key;
        std::visit(
            [&](auto member) {
                using Value = decltype((fresh.*member).load());
                // The table holds doubles; the block's float is compared after the same rounding.
                EXPECT_EQ(static_cast<Value>(range->defaultValue), (fresh.*member).load()) << named.key;
                const SettingKind expected = std::is_same_v<Value, bool>      ? SettingKind::Switch
                                             : std::is_same_v<Value, int32_t> ? SettingKind::WholeNumber
                                                                              : SettingKind::Number;
                EXPECT_EQ(range->kind, expected) << named.key;
            },
            named.field);
    }
}

TEST(SettingRanges, EveryKeyOnceWithADefaultInsideItsRange) {
    EXPECT_EQ(std::size(kFields), kSettingRanges.size());
    std::set<std::string_view> keys;
    for (const SettingRange &range : kSettingRanges) {
        EXPECT_TRUE(keys.insert(range.key).second) << range.key;
        EXPECT_LT(range.lower, range.upper) << range.key;
        EXPECT_GE(range.defaultValue, range.lower) << range.key;
        EXPECT_LE(range.defaultValue, range.upper) << range.key;
        EXPECT_FALSE(range.label.empty()) << range.key;
        if (range.kind != SettingKind::Number) {
            EXPECT_EQ(range.lower, static_cast<int>(range.lower)) << range.key;
            EXPECT_EQ(range.upper, static_cast<int>(range.upper)) << range.key;
        }
    }
    EXPECT_EQ(findSettingRange("volume"), nullptr);
}

}  // namespace
