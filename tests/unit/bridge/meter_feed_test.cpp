#include "bridge/meter_feed.h"

#include <gtest/gtest.h>

#include <clocale>

#include "engine/dsp_block.h"
#include "engine/meters.h"

namespace {

OrvelinVarovMeters silence() {
    OrvelinVarovMeters m{};
    m.peakDb = -96.0f;
    m.rmsDb = -96.0f;
    m.phaseCorr = 1.0f;
    m.noteMidi = -1;
    return m;
}

OrvelinVarovMeters singing() {
    OrvelinVarovMeters m = silence();
    m.peakDb = -6.04f;
    m.rmsDb = -18.25f;
    m.grDb = -3.456f;
    m.peakL = 0.5f;
    m.peakR = 0.25f;
    m.phaseCorr = 0.98765f;
    m.noteMidi = 61;
    m.cents = -38.94f;
    m.rawMidi = 61.389f;
    m.targetMidi = 61;
    for (int b = 0; b < 8; ++b) m.bands[b] = 0.125f * static_cast<float>(b);
    return m;
}

}  // namespace

// Without MIDI the line is the one pages have always been sent; with a
// target chosen by MIDI notes it ends in one more key.
TEST(MeterFeed, WritesTheExactLine) {
    const std::string start =
        "window.__onNativeDspMeter&&window.__onNativeDspMeter({peakDb:-6.0,rmsDb:-18.2,"
        "grDb:-3.46,peakL:0.5000,peakR:0.2500,clip:false,phaseCorr:0.988,noteName:'C#4',cents:-38.9,"
        "rawMidi:61.39,targetMidi:61,bands:[0.000,0.125,0.250,0.375,0.500,0.625,0.750,0.875]";
    MeterFeedState unsaid, plain, fromMidi;
    const auto line = meterFeedLine(unsaid, singing());
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, start + "});");
    EXPECT_EQ(meterFeedLine(plain, singing(), false), start + "});");
    EXPECT_EQ(meterFeedLine(fromMidi, singing(), true), start + ",targetFromMidi:true});");
}

// The page labels the note by where its target came from, so a change of
// that alone is a new reading, and the same again is not.
TEST(MeterFeed, WhereTheTargetCameFromIsPartOfTheReading) {
    struct Step {
        bool targetFromMidi;
        bool sends;
    };
    const Step steps[] = {{false, true}, {true, true}, {true, false}, {false, true}, {false, false}};
    MeterFeedState state;
    int step = 0;
    for (const Step &s : steps) {
        const auto line = meterFeedLine(state, singing(), s.targetFromMidi);
        EXPECT_EQ(line.has_value(), s.sends) << "step " << step;
        if (line) {
            EXPECT_EQ(line->find("targetFromMidi") != std::string::npos, s.targetFromMidi) << *line;
        }
        ++step;
    }
    // Silence after it still sends its one last reading, and then nothing.
    EXPECT_TRUE(meterFeedLine(state, silence(), true));
    EXPECT_FALSE(meterFeedLine(state, silence(), true));
    EXPECT_FALSE(meterFeedLine(state, silence(), false));
}

// The tick tells the page where the target came from as the render
// published it.
TEST(MeterFeed, TheTickSaysWhetherMidiChoseTheTarget) {
    DspBlock block;
    block.peakDb.store(-6.0f);
    block.noteMidi.store(57);
    MeterFeedState state;
    for (const bool fromMidi : {true, false, true}) {
        block.targetFromMidi.store(fromMidi);
        const auto line = meterFeedTick(state, block);
        ASSERT_TRUE(line) << fromMidi;
        EXPECT_EQ(line->ends_with("],targetFromMidi:true});"), fromMidi) << *line;
        EXPECT_EQ(line->ends_with("]});"), !fromMidi) << *line;
    }
}

TEST(MeterFeed, NumbersUseAPointUnderACommaLocale) {
    const char *previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous != nullptr ? previous : "C";
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr && std::setlocale(LC_ALL, "fr_FR.UTF-8") == nullptr) {
        GTEST_SKIP() << "no comma-decimal locale installed";
    }
    MeterFeedState state;
    const auto line = meterFeedLine(state, singing());
    std::setlocale(LC_ALL, saved.c_str());
    ASSERT_TRUE(line);
    EXPECT_NE(line->find("peakDb:-6.0,"), std::string::npos) << *line;
    EXPECT_EQ(line->find("-6,0"), std::string::npos);
}

TEST(MeterFeed, SendsOneLastReadingWhenTheSignalStops) {
    MeterFeedState state;
    EXPECT_FALSE(meterFeedLine(state, silence())) << "a fresh editor on silence sends nothing";
    ASSERT_TRUE(meterFeedLine(state, singing()));
    const auto last = meterFeedLine(state, silence());
    ASSERT_TRUE(last);
    EXPECT_NE(last->find("peakDb:-96.0,"), std::string::npos);
    EXPECT_NE(last->find("noteName:'',"), std::string::npos);
    EXPECT_NE(last->find("phaseCorr:1.000,"), std::string::npos);
    EXPECT_FALSE(meterFeedLine(state, silence()));
    EXPECT_FALSE(meterFeedLine(state, silence()));
}

TEST(MeterFeed, ActiveRuleAndNoteNames) {
    struct Case {
        float peakDb;
        int noteMidi;
        bool sends;
        const char *noteName;
    };
    const Case cases[] = {
        {-84.0f, -1, false, ""},   // exactly -84 is not active
        {-83.9f, -1, true, ""},
        {-96.0f, 60, true, "C4"},  // a held pitch keeps the feed running
        {-96.0f, 24, true, "C1"},
        {-96.0f, 23, false, ""},
        {-20.0f, 23, true, ""},
        {-20.0f, 108, true, "C8"},
        {-20.0f, 109, true, ""},
        {-20.0f, 69, true, "A4"},
    };
    for (const Case &c : cases) {
        MeterFeedState state;
        OrvelinVarovMeters m = silence();
        m.peakDb = c.peakDb;
        m.noteMidi = c.noteMidi;
        const auto line = meterFeedLine(state, m);
        EXPECT_EQ(line.has_value(), c.sends) << c.peakDb << " " << c.noteMidi;
        if (line) {
            EXPECT_NE(line->find(std::string("noteName:'") + c.noteName + "'"), std::string::npos) << *line;
        }
    }
}

TEST(MeterFeed, TheSameReadingAgainSendsNothingAndANewPageGetsItAgain) {
    MeterFeedState state;
    OrvelinVarovMeters m = singing();
    ASSERT_TRUE(meterFeedLine(state, m));
    EXPECT_FALSE(meterFeedLine(state, m)) << "the page has it already";
    EXPECT_FALSE(meterFeedLine(state, m));
    m.bands[7] = 0.5f;
    EXPECT_TRUE(meterFeedLine(state, m)) << "one value changed";
    // Below the shown precision the line is the same.
    m.peakDb += 0.01f;
    EXPECT_FALSE(meterFeedLine(state, m));
    state.lastLine.clear();  // as when a new page has loaded
    EXPECT_TRUE(meterFeedLine(state, m));
}

TEST(MeterFeed, AHiddenPageGetsNothingAndTheActiveRuleResumesWhenItShows) {
    struct Step {
        bool visible;
        bool singing;
        bool sends;
    };
    // Hidden while singing, the signal stops unseen: shown again, the page
    // still gets the one reading that says so, then nothing.
    const Step steps[] = {
        {true, true, true}, {false, true, false}, {false, false, false}, {false, false, false},
        {true, false, true}, {true, false, false},
        // Hidden with nothing to say, shown while singing.
        {false, true, false}, {true, true, true},
    };
    MeterFeedState state;
    int step = 0;
    for (const Step &s : steps) {
        state.pageVisible = s.visible;
        OrvelinVarovMeters m = s.singing ? singing() : silence();
        if (s.singing) m.rawMidi += 0.01f * static_cast<float>(step);  // a new reading each time
        EXPECT_EQ(meterFeedLine(state, m).has_value(), s.sends) << "step " << step;
        ++step;
    }
}

// The engine clamps the output to full scale, so a side whose peak is 1 was
// clipped; just below is not, however the line rounds it.
TEST(MeterFeed, SaysWhenEitherSideReachedFullScale) {
    struct Case {
        float peakL;
        float peakR;
        bool clip;
    };
    const Case cases[] = {
        {1.0f, 0.5f, true},
        {0.5f, 1.0f, true},
        {1.0f, 1.0f, true},
        {0.98855f, 0.98855f, false},  // -0.1 dBFS
        {0.99997f, 0.5f, false},      // shown as 1.0000, yet not clamped
    };
    for (const Case &c : cases) {
        MeterFeedState state;
        OrvelinVarovMeters m = singing();
        m.peakL = c.peakL;
        m.peakR = c.peakR;
        EXPECT_EQ(reachedFullScale(m), c.clip) << c.peakL << " " << c.peakR;
        const auto line = meterFeedLine(state, m);
        ASSERT_TRUE(line);
        EXPECT_NE(line->find(c.clip ? ",clip:true," : ",clip:false,"), std::string::npos) << *line;
    }
}

// The page's light holds a clip until the user clears it, so a clip is
// never lost on the way: one seen while the page was hidden, or told by the
// owner of the readings between ticks, goes out with the next line sent,
// even on silence, and once only.
TEST(MeterFeed, AClipThePageWasNotGivenGoesOutWithTheNextLine) {
    OrvelinVarovMeters clipped = singing();
    clipped.peakR = 1.0f;
    OrvelinVarovMeters quiet = singing();
    quiet.rawMidi = 61.5f;

    MeterFeedState state;
    state.pageVisible = false;
    EXPECT_FALSE(meterFeedLine(state, clipped));
    state.pageVisible = true;
    auto line = meterFeedLine(state, quiet);
    ASSERT_TRUE(line);
    EXPECT_NE(line->find(",peakR:0.2500,clip:true,"), std::string::npos) << *line;
    quiet.rawMidi = 61.6f;
    line = meterFeedLine(state, quiet);
    ASSERT_TRUE(line);
    EXPECT_NE(line->find(",clip:false,"), std::string::npos) << *line;

    // Silence after the last reading sends nothing, unless a clip is owed.
    ASSERT_TRUE(meterFeedLine(state, silence()));
    ASSERT_FALSE(meterFeedLine(state, silence()));
    state.clipOwed = true;
    line = meterFeedLine(state, silence());
    ASSERT_TRUE(line);
    EXPECT_NE(line->find(",clip:true,"), std::string::npos) << *line;
    EXPECT_FALSE(meterFeedLine(state, silence()));
}

// The Audio Unit's render publishes the meters of each call on its own, and
// several calls go by between two ticks: the count of clipped calls in the
// block is what tells a tick of a clip it did not see.
class ClipsBetweenTicks : public ::testing::Test {
protected:
    static MeterSums call(float peak) {
        MeterSums sums;
        sums.blockPeak = peak;
        sums.channelPeakL = peak;
        sums.channelPeakR = peak / 2;
        sums.sumLL = sums.sumRR = sums.sumPower = 0.01 * kFrames;
        return sums;
    }
    // The calls of one 40 ms tick at 256-frame host blocks, the first
    // clipped or not, the others as `rest`.
    void render(float first, float rest, int calls = 7) {
        publishMeters(block, call(first), kFrames, 1.0f);
        for (int c = 1; c < calls; ++c) publishMeters(block, call(rest), kFrames, 1.0f);
    }
    std::optional<std::string> tickOn(MeterFeedState &state) { return meterFeedTick(state, block); }
    static bool says(const std::optional<std::string> &line, const char *clip) {
        return line && line->find(clip) != std::string::npos;
    }
    static constexpr uint32_t kFrames = 256;
    DspBlock block;
};

TEST_F(ClipsBetweenTicks, OneClippedCallLightsEveryOpenPageAndNoLaterOne) {
    MeterFeedState first, second;
    render(0.5f, 0.5f);
    ASSERT_TRUE(says(tickOn(first), ",clip:false,"));
    ASSERT_TRUE(says(tickOn(second), ",clip:false,"));

    // Only the first call of the tick clipped: the last published peak is
    // the quiet one.
    render(1.0f, 0.5f);
    EXPECT_TRUE(says(tickOn(first), ",clip:true,"));
    EXPECT_TRUE(says(tickOn(second), ",clip:true,")) << "the first page's reading took the clip away";
    // A page opened after the clip starts from the count as it stands.
    MeterFeedState opened;
    EXPECT_TRUE(says(tickOn(opened), ",clip:false,"));

    // A page hidden through the clip is owed it.
    first.pageVisible = false;
    render(1.0f, 0.5f);
    EXPECT_FALSE(tickOn(first));
    first.pageVisible = true;
    render(0.5f, 0.5f);
    EXPECT_TRUE(says(tickOn(first), ",clip:true,"));
    EXPECT_TRUE(says(tickOn(first), ",clip:false,")) << "once only";
}

// Under a tone that keeps clipping every reading is the same, yet the page
// gets each tick's: the user may have cleared the light in between.
TEST_F(ClipsBetweenTicks, ASteadyClippingToneLightsTheLightAgain) {
    MeterFeedState state;
    render(0.5f, 0.5f);
    ASSERT_TRUE(tickOn(state));
    for (int tick = 0; tick < 3; ++tick) {
        render(1.0f, 1.0f);
        EXPECT_TRUE(says(tickOn(state), ",clip:true,")) << "tick " << tick;
    }
    // Once the render stops, the last reading is not sent again.
    EXPECT_FALSE(tickOn(state));
}

// What the LV2 editor does with the count it is sent: one newer than the
// last seen lights the light, the first one heard does not.
TEST(MeterFeed, AChangedClipCountIsAClipOwed) {
    struct Step {
        std::optional<uint32_t> count;
        bool clip;
    };
    const Step steps[] = {
        {std::nullopt, false}, {41u, false},  // old clips are not shown
        {41u, false},          {42u, true},   {42u, false},
        {std::nullopt, false},  // not told this tick
        {43u, true},           {0u, true},    // wrapped
    };
    MeterFeedState state;
    int step = 0;
    for (const Step &s : steps) {
        OrvelinVarovMeters m = singing();
        m.rawMidi += 0.01f * static_cast<float>(step);  // a new reading each time
        if (s.count) noteClipCount(state, *s.count);
        const auto line = meterFeedLine(state, m);
        ASSERT_TRUE(line) << "step " << step;
        EXPECT_NE(line->find(s.clip ? ",clip:true," : ",clip:false,"), std::string::npos) << "step " << step;
        ++step;
    }
}
