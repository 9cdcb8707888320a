// What the LV2 UI hands the page and what it writes to the host: the page's
// own values coming back (rounded to its controls' steps) write nothing; a
// real change writes its port, clamped as the plug-in reads it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "editor/process/editor_protocol.h"
#include "formats/lv2/ui/port_values.h"

namespace {

uint32_t portOf(std::string_view key) { return settingPort(settingIndex(key)); }

TEST(HostValues, ShowThePageTheHostsValuesInItsOwnTerms) {
    HostValues values;
    nlohmann::json page = pageSettings(values);
    EXPECT_EQ(page["rootKey"], 4);
    EXPECT_EQ(page["scaleMinor"], true);
    EXPECT_EQ(page["bypass"], false);
    EXPECT_DOUBLE_EQ(page["satAmt"].get<double>(), static_cast<float>(0.15));

    values.settings[settingIndex("bypass")] = 0.0f;  // the enable switch off
    values.settings[settingIndex("rootKey")] = 7.9f;
    values.settings[settingIndex("compRatio")] = std::numeric_limits<float>::quiet_NaN();
    values.settings[settingIndex("hpfHz")] = 1e6f;
    page = pageSettings(values);
    EXPECT_EQ(page["bypass"], true);
    EXPECT_EQ(page["rootKey"], 7);
    EXPECT_EQ(page["compRatio"], 4.0);
    EXPECT_EQ(page["hpfHz"], 300.0);
}

TEST(HostValues, WriteOnlyWhatThePageChanged) {
    const struct {
        const char *what;
        nlohmann::json page;
        std::vector<PortWrite> writes;
    } cases[] = {
        {"the defaults back", pageSettings(HostValues()), {}},
        {"within half a step", {{"compRatio", 4.04}, {"satAmt", 0.154}, {"compThreshDb", -18.25}}, {}},
        {"one step", {{"compRatio", 4.1}}, {{portOf("compRatio"), 4.1f}}},
        {"clamped", {{"hpfHz", 5000}}, {{portOf("hpfHz"), 300.0f}}},
        {"bypass is the enable switch", {{"bypass", true}}, {{portOf("bypass"), 0.0f}}},
        {"a flag as a number", {{"scaleMinor", 0}}, {{portOf("scaleMinor"), 0.0f}}},
        {"whole numbers truncated", {{"rootKey", 9.7}}, {{portOf("rootKey"), 9.0f}}},
        {"no numbers, unknown keys", {{"retuneMs", "fast"}, {"retuneMs2", 50}, {"flexAmt", nullptr}}, {}},
        {"not a dictionary", nlohmann::json::array({1, 2}), {}},
    };
    for (const auto &c : cases) {
        HostValues values;
        EXPECT_EQ(portWritesForPage(values, c.page), c.writes) << c.what;
    }
}

TEST(HostValues, TakeTheirOwnWritesAsTheHostsValues) {
    HostValues values;
    ASSERT_EQ(portWritesForPage(values, {{"retuneMs", 40}}).size(), 1u);
    EXPECT_TRUE(portWritesForPage(values, {{"retuneMs", 40}}).empty());
    // An automation value off the slider's grid comes back rounded: no write.
    values.settings[settingIndex("retuneMs")] = 40.4f;
    EXPECT_TRUE(portWritesForPage(values, {{"retuneMs", 40}}).empty());
}

TEST(HostValues, TurnMeterPortsIntoThePagesReading) {
    std::array<float, kMeterPorts.size()> ports = HostValues().meters;
    OrvelinVarovMeters silent = pageMeters(ports);
    EXPECT_EQ(silent.peakDb, -96.0f);
    EXPECT_EQ(silent.peakL, 0.0f);
    EXPECT_EQ(silent.noteMidi, -1);

    ports[kPeakLeftDb] = -6.0f;
    ports[kPeakRightDb] = -12.0f;
    ports[kRmsLeftDb] = -20.0f;
    ports[kRmsRightDb] = -20.0f;
    ports[kPitchHz] = 220.0f;
    ports[kPitchNote] = 57.0f;
    ports[kPitchCents] = 10.0f;  // sharp
    ports[kFirstBand + 2] = 0.5f;
    const OrvelinVarovMeters m = pageMeters(ports);
    EXPECT_EQ(m.peakDb, -6.0f);
    EXPECT_NEAR(m.peakL, 0.501f, 0.001f);
    EXPECT_NEAR(m.rmsDb, -20.0f, 0.01f);
    EXPECT_EQ(m.noteMidi, 57);
    EXPECT_NEAR(m.rawMidi, 57.0f, 1e-4f);
    EXPECT_EQ(m.cents, -10.0f);
    EXPECT_EQ(m.bands[2], 0.5f);

    ports[kPeakLeftDb] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(pageMeters(ports).peakL, 0.0f);
}

// The meters message carries the plug-in's count of clipped runs, so the
// editor process can tell a clip from the newest message alone; before the
// host has told the count there is none, and the editor starts from the
// first one it hears.
// The plug-in's pitch_from_midi reading reaches the editor process, which
// passes it to the page; a message without it, or with anything but true,
// says key and scale chose the note.
TEST(HostValues, TheMetersMessageSaysWhenMidiChoseTheNote) {
    const std::array<float, kMeterPorts.size()> ports = HostValues().meters;
    EXPECT_TRUE(targetFromMidiOf(metersMessage(ports, true)));
    EXPECT_FALSE(metersMessage(ports, false).contains("targetFromMidi")) << "the message is as it was without MIDI";
    for (const nlohmann::json &odd : {nlohmann::json(nullptr), nlohmann::json{{"targetFromMidi", 1}},
                                      nlohmann::json{{"targetFromMidi", "true"}}, nlohmann::json{{"targetFromMidi", false}}}) {
        EXPECT_FALSE(targetFromMidiOf(odd)) << odd.dump();
    }
}

TEST(HostValues, TheMetersMessageCarriesTheClipCount) {
    std::array<float, kMeterPorts.size()> ports = HostValues().meters;
    nlohmann::json message = metersMessage(ports);
    EXPECT_FALSE(message.contains("clips")) << message.dump();
    EXPECT_EQ(clipCountOf(message), std::nullopt);
    EXPECT_EQ(metersFromJson(message).peakDb, -96.0f) << "the reading is the page's as before";

    ports[kPeakLeftDb] = -6.0f;
    ports[kClippedRuns] = 0.0f;
    message = metersMessage(ports);
    EXPECT_EQ(clipCountOf(message), 0u);
    EXPECT_EQ(metersFromJson(message).peakDb, -6.0f);
    ports[kClippedRuns] = static_cast<float>(kClipCountWrap - 1);  // the largest, exact in a float
    EXPECT_EQ(clipCountOf(metersMessage(ports)), kClipCountWrap - 1);

    // What a host or a broken message may hold is no count.
    for (const float odd : {-1.0f, 2.5f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            static_cast<float>(kClipCountWrap)}) {
        ports[kClippedRuns] = odd;
        EXPECT_FALSE(metersMessage(ports).contains("clips")) << odd;
    }
    for (const nlohmann::json &odd : {nlohmann::json(nullptr), nlohmann::json::array({1}), nlohmann::json{{"clips", -1}},
                                      nlohmann::json{{"clips", 1.5}}, nlohmann::json{{"clips", "7"}},
                                      nlohmann::json{{"clips", kClipCountWrap}}}) {
        EXPECT_EQ(clipCountOf(odd), std::nullopt) << odd.dump();
    }
}

}  // namespace
