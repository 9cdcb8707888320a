#include "engine/playback_sim.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/unit/engine/engine_fixture.h"
#include "tests/support/test_signals.h"

class PlaybackSimTest : public EngineTest {
protected:
    CallValues valuesForMode(int32_t mode) const {
        SettingsSnapshot settings;
        settings.meterSimMode = mode;
        return computeCallValues(settings, rate, state);
    }

    // RMS of the phone's left output for a tone on both channels, after the
    // filters have settled.
    float phoneLevel(double hz) {
        EngineState fresh;
        const CallValues values = valuesForMode(4);
        const std::vector<float> tone = sineWave(hz, rate, 8820);
        double sum = 0.0;
        for (size_t i = 0; i < tone.size(); ++i) {
            const StereoPair out = processPlaybackSim(fresh, values, {tone[i], tone[i]});
            if (i >= 4410) sum += static_cast<double>(out.l) * out.l;
        }
        return static_cast<float>(std::sqrt(sum / 4410.0));
    }
};

struct GainCase {
    int32_t mode;
    float gain;
};

class PlaybackSimGain : public PlaybackSimTest, public ::testing::WithParamInterface<GainCase> {};

// The streaming targets only scale the level; mode 0 and unknown modes are
// bit-exact. None of them moves the phone filters.
TEST_P(PlaybackSimGain, ScalesBothChannels) {
    const GainCase c = GetParam();
    const CallValues values = valuesForMode(c.mode);
    for (const StereoPair in : {StereoPair{0.8f, -0.3f}, StereoPair{-1.7f, 1e-7f}}) {
        const StereoPair out = processPlaybackSim(state, values, in);
        EXPECT_EQ(out.l, in.l * c.gain);
        EXPECT_EQ(out.r, in.r * c.gain);
    }
    EXPECT_EQ(state.phonePrevIn.l, 0.0f);
    EXPECT_EQ(state.phoneLowpass.l, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Modes, PlaybackSimGain,
                         ::testing::Values(GainCase{0, 1.0f}, GainCase{1, 0.72f},
                                           GainCase{2, 0.72f}, GainCase{3, 0.63f},
                                           GainCase{5, 1.0f}, GainCase{-1, 1.0f}));

// The phone folds to one speaker: a left-only signal comes out equally on
// both sides, at half of what the same signal on both channels gives.
TEST_F(PlaybackSimTest, PhoneFoldsToMono) {
    const CallValues values = valuesForMode(4);
    const std::vector<float> tone = sineWave(1000.0, rate, 2000);
    EngineState both;
    float peak = 0.0f;
    for (size_t i = 0; i < tone.size(); ++i) {
        const StereoPair leftOnly = processPlaybackSim(state, values, {tone[i], 0.0f});
        const StereoPair dual = processPlaybackSim(both, values, {tone[i], tone[i]});
        ASSERT_EQ(leftOnly.l, leftOnly.r) << i;
        ASSERT_FLOAT_EQ(2.0f * leftOnly.l, dual.l) << i;
        if (i >= 1000) peak = std::max(peak, std::fabs(leftOnly.l));
    }
    // 0.425 of the band-passed left; once settled the band passes about 90 %
    // of 1 kHz.
    EXPECT_NEAR(peak, 0.425f * 0.9f, 0.02f);
}

// Between a 360 Hz high-pass and a 5.2 kHz low-pass, 1 kHz passes best.
TEST_F(PlaybackSimTest, PhoneLimitsTheBand) {
    const float mid = phoneLevel(1000.0);
    EXPECT_LT(phoneLevel(80.0), 0.4f * mid);
    EXPECT_LT(phoneLevel(15000.0), 0.6f * mid);
}

// The phone filters move only in mode 4 and resume from where they stopped.
TEST_F(PlaybackSimTest, PhoneFiltersHoldOutsideThePhoneMode) {
    const CallValues phone = valuesForMode(4);
    EngineState phoneOnly;
    for (const float x : {0.5f, -0.2f}) {
        processPlaybackSim(state, phone, {x, x});
        processPlaybackSim(phoneOnly, phone, {x, x});
    }
    for (int32_t mode = 0; mode <= 3; ++mode) processPlaybackSim(state, valuesForMode(mode), {0.9f, -0.9f});
    EXPECT_EQ(processPlaybackSim(state, phone, {0.3f, 0.1f}).l,
              processPlaybackSim(phoneOnly, phone, {0.3f, 0.1f}).l);
}
