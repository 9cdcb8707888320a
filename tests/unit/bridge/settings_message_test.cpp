// The settings message: what each key stores, how out-of-range and oddly
// typed values are read, and that nothing else in the block moves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "bridge/setting_fields.h"
#include "bridge/setting_ranges.h"
#include "bridge/settings_message.h"
#include "tests/unit/bridge/live_state.h"

namespace {

// The messages go to a settings block of the test's own.
class SettingsMessage : public PageMessageTest {
protected:
    // Only the settings block is handed over, while the captured states also cover the rack, so a
    // test can show that the rack stayed as it was.
    void apply(const PageValue &body) { applySettingsMessage(body, dsp); }
    LiveState stateNow() { return LiveState::capture(instance.view()); }
    const LiveState &stateBefore() const { return before; }

    // Has to come before dsp and before, which refer to it or are captured from it while the
    // fixture is being built.
    OwnedLiveBlock instance;
    DspBlock &dsp = instance.dsp;
    const LiveState before = LiveState::capture(instance.view());
};

// A setting's stored value, whatever its field's type.
double storedSetting(const DspBlock &block, std::size_t setting) {
    // The entries are pointers to atomic members of different types; visit picks the right one,
    // and the value is widened to double. Float, int32_t and bool all fit a double exactly, so
    // comparing the results loses nothing.
    return std::visit([&](auto member) { return static_cast<double>((block.*member).load()); }, kSettingFields[setting]);
}

PageValue messageSetting(std::string_view key, PageValue value) {
    PageValue body = PageValue::dictionary();
    body.set(std::string(key), std::move(value));
    return body;
}

// Each case stores something other than the one before it, so none passes
// by finding the field already holding its value.
TEST_F(SettingsMessage, NumberSettingsAreClampedIntoTheirRanges) {
    // Goes by index because the ranges and the fields are parallel tables: the same position means
    // the same setting in both.
    for (std::size_t setting = 0; setting < kSettingRanges.size(); ++setting) {
        const SettingRange &range = kSettingRanges[setting];
        if (range.kind != SettingKind::Number) continue;
        // A point 30 percent into the range, for example 0.3 between 0 and 1, which must come
        // through unclamped.
        const double inside = range.lower + 0.3 * (range.upper - range.lower);
        // The values of 1e308 are finite doubles but too large for a float, so they must end at
        // the limit and not as infinity.
        const std::pair<double, double> cases[] = {
            {range.upper + 1.0, range.upper}, {range.lower - 1.0, range.lower}, {inside, inside},
            {1e308, range.upper},             {-1e308, range.lower},            {range.upper, range.upper},
            {range.lower, range.lower},
        };
        for (const auto &[sent, expected] : cases) {
            apply(messageSetting(range.key, PageValue::number(sent)));
            // The field holds a float, so the expected double needs the same rounding before it
            // can be equal.
            EXPECT_EQ(storedSetting(dsp, setting), static_cast<float>(expected)) << range.key << " = " << sent;
        }
    }
}

// One JSON value is sent to both keys, whose ranges differ: rootKey goes from 0 to 11 and
// meterSimMode from 0 to 4.
struct IntegerCase {
    const char *json;
    int32_t rootKey;
    int32_t meterSimMode;
};

TEST_F(SettingsMessage, IntegerSettingsTruncateTowardZeroThenClamp) {
    // The fraction is dropped, so 4.9 gives 4 and -0.9 gives 0, and 7 fits the first range but
    // becomes 4 in the second. Casting 1e300 to int32_t would be undefined, so it has to be
    // limited before the cast. Text counts by its leading number: " 10 keys" is 10, then 4 for the
    // mode.
    const IntegerCase cases[] = {
        {"14", 11, 4}, {"-3", 0, 0},      {"4.9", 4, 4},      {"-0.9", 0, 0},
        {"7", 7, 4},   {"2.999", 2, 2},   {"1e300", 11, 4},   {"-1e300", 0, 0},
        {"true", 1, 1}, {"false", 0, 0},  {"\"4.9\"", 4, 4},  {"\" 10 keys\"", 10, 4},
    };
    for (const IntegerCase &c : cases) {
        apply(json(std::string("{\"rootKey\": ") + c.json + ", \"meterSimMode\": " + c.json + "}"));
        EXPECT_EQ(dsp.rootKey.load(), c.rootKey) << c.json;
        EXPECT_EQ(dsp.meterSimMode.load(), c.meterSimMode) << c.json;
    }
}

struct FlagCase {
    const char *json;
    bool stored;
};

TEST_F(SettingsMessage, FlagsAreTrueForAnyNonZeroValue) {
    // The value is compared with zero unrounded, so 0.25 is true. Text goes by its leading number:
    // " 2x" reads as 2 and is true, while "yes" has no number, reads as 0 and is false.
    const FlagCase cases[] = {
        {"true", true},  {"false", false}, {"1", true},      {"0", false},      {"0.25", true},
        {"-1", true},    {"\"1\"", true},  {"\"0\"", false}, {"\"yes\"", false}, {"\" 2x\"", true},
    };
    for (const FlagCase &c : cases) {
        for (const char *key : {"scaleMinor", "bypass"}) {
            // Start from the opposite so that every case has to store.
            dsp.scaleMinor = !c.stored;
            dsp.bypass = !c.stored;
            apply(json("{\"" + std::string(key) + "\": " + c.json + "}"));
            const bool stored = std::string(key) == "bypass" ? dsp.bypass.load() : dsp.scaleMinor.load();
            EXPECT_EQ(stored, c.stored) << key << " = " << c.json;
        }
    }
}

TEST_F(SettingsMessage, NumericTextReadsAsTheNumberItBeginsWith) {
    // Leading spaces are skipped and anything after the number is ignored, so " 12.5abc" gives
    // 12.5 and "-6 dB" gives -6.
    apply(json(R"({"retuneMs": " 12.5abc", "hpfHz": "abc", "compThreshDb": "-6 dB"})"));
    EXPECT_EQ(dsp.retuneMs.load(), 12.5f);
    // No number at the start reads as 0, which the range then lifts.
    EXPECT_EQ(dsp.hpfHz.load(), 20.0f);
    EXPECT_EQ(dsp.compThreshDb.load(), -6.0f);
}

TEST_F(SettingsMessage, AMessageWithOnlyBypassChangesNoOtherField) {
    apply(json(R"({"bypass": true})"));

    // Starting from the earlier state and changing one field lets a single comparison cover all
    // the others.
    LiveState expected = stateBefore();
    expected.booleans[1] = true;
    // The index 1 above is a position in this table. If the flags are reordered, the test stops
    // here and not at a puzzling difference between states.
    ASSERT_EQ(kBooleanSettings[1], &DspBlock::bypass);
    EXPECT_EQ(stateNow(), expected);
}

TEST_F(SettingsMessage, ValuesThatAreNoNumberLeaveTheirFieldsAsTheyWere) {
    // Each value goes to one setting of each kind: a whole number, a switch and a number. Arrays
    // and dictionaries are not searched for a number inside, so [5] stores nothing.
    for (const char *value : {"null", "[]", "[5]", "{}", "{\"v\": 5}"}) {
        apply(json(std::string(R"({"rootKey": )") + value + R"(, "bypass": )" + value +
                                  R"(, "hpfHz": )" + value + "}"));
        EXPECT_EQ(stateNow(), stateBefore()) << value;
    }
    // JSON has no way to write NaN, so this message is built directly. NaN compares false with
    // both limits, so clamping alone could not be relied on to stop it.
    apply(PageValue::dictionary({{"retuneMs", PageValue::number(std::nan(""))}}));
    EXPECT_EQ(stateNow(), stateBefore());
}

TEST_F(SettingsMessage, UnknownKeysAndBodiesOtherThanDictionariesChangeNothing) {
    // Keys must match in letter case too, and "volume" is not in the table.
    apply(json(R"({"RootKey": 7, "rootkey": 7, "volume": 3})"));
    EXPECT_EQ(stateNow(), stateBefore());

    // The array holds a dictionary that would be valid by itself, but it is not unpacked.
    for (const char *body : {R"([{"rootKey": 7}])", "7", "\"rootKey\"", "true", "null"}) {
        apply(json(body));
        EXPECT_EQ(stateNow(), stateBefore()) << body;
    }
}

// Every setting at once, each to a value other than its default.
TEST_F(SettingsMessage, AFullMessageStoresEveryField) {
    PageValue body = PageValue::dictionary();
    std::vector<double> sent;
    for (const SettingRange &range : kSettingRanges) {
        // Numbers take the point 30 percent into their range. Whole numbers and switches take the
        // upper limit, or the lower one if the upper is already the default.
        double value = range.kind == SettingKind::Number ? range.lower + 0.3 * (range.upper - range.lower)
                       : range.defaultValue == range.upper ? range.lower
                                                           : range.upper;
        // A value equal to the default would pass below without being stored, so a changed range
        // that brings the two together stops the test here.
        ASSERT_NE(value, range.defaultValue) << range.key;
        // Kept in table order, so that the index used below fits both lists.
        sent.push_back(value);
        body.set(std::string(range.key), range.kind == SettingKind::Switch ? PageValue::boolean(value != 0.0)
                                                                           : PageValue::number(value));
    }
    apply(body);

    for (std::size_t setting = 0; setting < kSettingRanges.size(); ++setting) {
        EXPECT_EQ(storedSetting(dsp, setting), static_cast<float>(sent[setting])) << kSettingRanges[setting].key;
    }
    const LiveState after = stateNow();
    // The settings and the rack share one live block, so a full settings message must leave the
    // slots and their count alone.
    EXPECT_EQ(after.slots, stateBefore().slots);
    EXPECT_EQ(after.count, stateBefore().count);
}

// A block of an instance's own takes the message; the process-wide one
// does not move.
TEST_F(SettingsMessage, AnInstancesBlockTakesTheMessageAlone) {
    const LiveState processWide = LiveState::capture();
    apply(json(R"({"rootKey": 9, "reverbMix": 7, "bypass": true})"));
    EXPECT_EQ(dsp.rootKey.load(), 9);
    // The 7 that was sent is clamped to the upper limit, so an instance's own block gets the same
    // range checks.
    EXPECT_EQ(dsp.reverbMix.load(), 1.0f);
    EXPECT_TRUE(dsp.bypass.load());
    EXPECT_EQ(LiveState::capture(), processWide);
}

}  // namespace
