// The settings table against the live block it describes: a default that
// drifted from the block's initial value, or a field of another kind than
// its entry, would make hosts built from the table start from other values
// than the page.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <type_traits>
#include <variant>

#include "bridge/setting_fields.h"
#include "bridge/setting_ranges.h"
#include "engine/dsp_block.h"

namespace {

TEST(SettingRanges, DefaultsAreTheBlocksInitialValuesAndKindsMatchTheFields) {
    const DspBlock fresh;
    for (std::size_t setting = 0; setting < kSettingRanges.size(); ++setting) {
        const SettingRange &range = kSettingRanges[setting];
        std::visit(
            [&](auto member) {
                using Value = decltype((fresh.*member).load());
                // The table holds doubles; the block's float is compared after the same rounding.
                EXPECT_EQ(static_cast<Value>(range.defaultValue), (fresh.*member).load()) << range.key;
                const SettingKind expected = std::is_same_v<Value, bool>      ? SettingKind::Switch
                                             : std::is_same_v<Value, int32_t> ? SettingKind::WholeNumber
                                                                              : SettingKind::Number;
                EXPECT_EQ(range.kind, expected) << range.key;
            },
            kSettingFields[setting]);
    }
}

TEST(SettingRanges, EveryKeyOnceWithADefaultInsideItsRange) {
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
