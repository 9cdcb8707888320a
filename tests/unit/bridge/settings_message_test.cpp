// The settings message: what each key stores, how out-of-range and oddly
// typed values are read, and that nothing else in the block moves.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

#include "bridge/settings_message.h"
#include "tests/unit/bridge/live_state.h"

namespace {

using SettingsMessage = LiveStateTest;

float floatSetting(const std::string &key) {
    const std::pair<const char *, std::atomic<float> DspBlock::*> fields[] = {
        {"retuneMs", &DspBlock::retuneMs},         {"flexAmt", &DspBlock::flexAmt},
        {"transposeSt", &DspBlock::transposeSt},   {"satAmt", &DspBlock::satAmt},
        {"hpfHz", &DspBlock::hpfHz},               {"reverbMix", &DspBlock::reverbMix},
        {"preDelayMs", &DspBlock::preDelayMs},     {"delayMix", &DspBlock::delayMix},
        {"compThreshDb", &DspBlock::compThreshDb}, {"compRatio", &DspBlock::compRatio},
        {"compMakeupDb", &DspBlock::compMakeupDb}, {"halfMix", &DspBlock::halfMix},
        {"mixPolish", &DspBlock::mixPolish},
    };
    for (const auto &[name, field] : fields) {
        if (key == name) return (gDsp.*field).load();
    }
    ADD_FAILURE() << "no float setting " << key;
    return 0.0f;
}

struct StoreCase {
    const char *key;
    const char *json;  // the value as the page sends it
    float stored;
};

TEST_F(SettingsMessage, FloatSettingsAreClampedIntoTheirRanges) {
    const StoreCase cases[] = {
        {"retuneMs", "50", 50.0f},         {"retuneMs", "101", 100.0f},    {"retuneMs", "-1", 0.0f},
        {"flexAmt", "0.3", 0.3f},          {"flexAmt", "2", 1.0f},         {"flexAmt", "-2", 0.0f},
        {"transposeSt", "-30", -12.0f},    {"transposeSt", "30", 12.0f},   {"transposeSt", "-7.5", -7.5f},
        {"satAmt", "1.5", 1.0f},           {"satAmt", "-0.1", 0.0f},       {"hpfHz", "5", 20.0f},
        {"hpfHz", "301", 300.0f},          {"hpfHz", "120", 120.0f},       {"reverbMix", "1.01", 1.0f},
        {"reverbMix", "-3", 0.0f},         {"preDelayMs", "300", 250.0f},  {"preDelayMs", "-5", 0.0f},
        {"delayMix", "9", 1.0f},           {"delayMix", "-9", 0.0f},       {"compThreshDb", "6", 0.0f},
        {"compThreshDb", "-60", -48.0f},   {"compThreshDb", "-24", -24.0f}, {"compRatio", "0.5", 1.0f},
        {"compRatio", "25", 20.0f},        {"compMakeupDb", "19", 18.0f},  {"compMakeupDb", "-1", 0.0f},
        {"halfMix", "1.2", 1.0f},          {"halfMix", "-0.2", 0.0f},      {"mixPolish", "3", 1.0f},
        {"mixPolish", "-3", 0.0f},         {"compRatio", "1e308", 20.0f},  {"hpfHz", "-1e308", 20.0f},
    };
    for (const StoreCase &c : cases) {
        applySettingsMessage(json("{\"" + std::string(c.key) + "\": " + c.json + "}"));
        EXPECT_EQ(floatSetting(c.key), c.stored) << c.key << " = " << c.json;
    }
}

struct IntegerCase {
    const char *json;
    int32_t rootKey;
    int32_t meterSimMode;
};

TEST_F(SettingsMessage, IntegerSettingsTruncateTowardZeroThenClamp) {
    const IntegerCase cases[] = {
        {"14", 11, 4}, {"-3", 0, 0},      {"4.9", 4, 4},      {"-0.9", 0, 0},
        {"7", 7, 4},   {"2.999", 2, 2},   {"1e300", 11, 4},   {"-1e300", 0, 0},
        {"true", 1, 1}, {"false", 0, 0},  {"\"4.9\"", 4, 4},  {"\" 10 keys\"", 10, 4},
    };
    for (const IntegerCase &c : cases) {
        applySettingsMessage(json(std::string("{\"rootKey\": ") + c.json + ", \"meterSimMode\": " + c.json + "}"));
        EXPECT_EQ(gDsp.rootKey.load(), c.rootKey) << c.json;
        EXPECT_EQ(gDsp.meterSimMode.load(), c.meterSimMode) << c.json;
    }
}

struct FlagCase {
    const char *json;
    bool stored;
};

TEST_F(SettingsMessage, FlagsAreTrueForAnyNonZeroValue) {
    const FlagCase cases[] = {
        {"true", true},  {"false", false}, {"1", true},      {"0", false},      {"0.25", true},
        {"-1", true},    {"\"1\"", true},  {"\"0\"", false}, {"\"yes\"", false}, {"\" 2x\"", true},
    };
    for (const FlagCase &c : cases) {
        for (const char *key : {"scaleMinor", "bypass"}) {
            // Start from the opposite so that every case has to store.
            gDsp.scaleMinor = !c.stored;
            gDsp.bypass = !c.stored;
            applySettingsMessage(json("{\"" + std::string(key) + "\": " + c.json + "}"));
            const bool stored = std::string(key) == "bypass" ? gDsp.bypass.load() : gDsp.scaleMinor.load();
            EXPECT_EQ(stored, c.stored) << key << " = " << c.json;
        }
    }
}

TEST_F(SettingsMessage, NumericTextReadsAsTheNumberItBeginsWith) {
    applySettingsMessage(json(R"({"retuneMs": " 12.5abc", "hpfHz": "abc", "compThreshDb": "-6 dB"})"));
    EXPECT_EQ(gDsp.retuneMs.load(), 12.5f);
    // No number at the start reads as 0, which the range then lifts.
    EXPECT_EQ(gDsp.hpfHz.load(), 20.0f);
    EXPECT_EQ(gDsp.compThreshDb.load(), -6.0f);
}

TEST_F(SettingsMessage, AMessageWithOnlyBypassChangesNoOtherField) {
    applySettingsMessage(json(R"({"bypass": true})"));

    LiveState expected = stateBefore();
    expected.booleans[1] = true;
    ASSERT_EQ(kBooleanSettings[1], &DspBlock::bypass);
    EXPECT_EQ(LiveState::capture(), expected);
}

TEST_F(SettingsMessage, ValuesThatAreNoNumberLeaveTheirFieldsAsTheyWere) {
    for (const char *value : {"null", "[]", "[5]", "{}", "{\"v\": 5}"}) {
        applySettingsMessage(json(std::string(R"({"rootKey": )") + value + R"(, "bypass": )" + value +
                                  R"(, "hpfHz": )" + value + "}"));
        EXPECT_EQ(LiveState::capture(), stateBefore()) << value;
    }
    applySettingsMessage(PageValue::dictionary({{"retuneMs", PageValue::number(std::nan(""))}}));
    EXPECT_EQ(LiveState::capture(), stateBefore());
}

TEST_F(SettingsMessage, UnknownKeysAndBodiesOtherThanDictionariesChangeNothing) {
    applySettingsMessage(json(R"({"RootKey": 7, "rootkey": 7, "volume": 3})"));
    EXPECT_EQ(LiveState::capture(), stateBefore());

    for (const char *body : {R"([{"rootKey": 7}])", "7", "\"rootKey\"", "true", "null"}) {
        applySettingsMessage(json(body));
        EXPECT_EQ(LiveState::capture(), stateBefore()) << body;
    }
}

TEST_F(SettingsMessage, AFullMessageStoresEveryField) {
    applySettingsMessage(json(R"({
        "rootKey": 9, "scaleMinor": false, "retuneMs": 35, "flexAmt": 0.4, "transposeSt": -5,
        "satAmt": 0.3, "hpfHz": 110, "reverbMix": 0.2, "preDelayMs": 60, "delayMix": 0.1,
        "compThreshDb": -30, "compRatio": 8, "compMakeupDb": 6, "halfMix": 0.5, "mixPolish": 0.9,
        "meterSimMode": 3, "bypass": true})"));

    LiveState expected = stateBefore();
    expected.integers = {9, 3};
    expected.booleans = {false, true};
    expected.floats = {35.0f, 0.4f, -5.0f, 0.3f, 110.0f, 0.2f, 60.0f, 0.1f, -30.0f, 8.0f, 6.0f, 0.5f, 0.9f};
    EXPECT_EQ(LiveState::capture(), expected);
}

// A block of an instance's own takes the message; the process-wide one
// does not move.
TEST_F(SettingsMessage, AnInstancesBlockTakesTheMessageAlone) {
    DspBlock instance;
    applySettingsMessage(json(R"({"rootKey": 9, "reverbMix": 7, "bypass": true})"), instance);
    EXPECT_EQ(instance.rootKey.load(), 9);
    EXPECT_EQ(instance.reverbMix.load(), 1.0f);
    EXPECT_TRUE(instance.bypass.load());
    EXPECT_EQ(LiveState::capture(), stateBefore());
}

}  // namespace
