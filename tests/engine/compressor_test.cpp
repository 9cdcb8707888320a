#include "engine/compressor.h"

#include <cmath>
#include <vector>

#include "engine_fixture.h"
#include "test_signals.h"

namespace {

// A square wave holds its peak level on every sample.
StereoSignal squareWave(float level, size_t frames) {
    StereoSignal signal{std::vector<float>(frames), std::vector<float>(frames)};
    for (size_t i = 0; i < frames; ++i) {
        signal.left[i] = (i / 50) % 2 == 0 ? level : -level;
        signal.right[i] = signal.left[i];
    }
    return signal;
}

float makeupLinear() { return std::pow(10.0f, gDsp.compMakeupDb.load() / 20.0f); }

}  // namespace

class CompressorTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        setRack({RackKind::Comp});
    }
};

TEST_F(CompressorTest, DefaultsSettleAtTheHardKneeGain) {
    StereoSignal signal = squareWave(0.5f, 44100);
    render(signal);
    // (0.5 / 10^(−18/20))^(1/4 − 1) ≈ 0.355, then +4 dB of make-up.
    EXPECT_NEAR(std::fabs(signal.left.back()), 0.282f, 0.001f);
    EXPECT_NEAR(std::fabs(signal.right.back()), 0.282f, 0.001f);
    EXPECT_NEAR(state.compEnvelope, 0.5f, 1e-4f);
    EXPECT_NEAR(gDsp.grDb.load(), -8.98f, 0.02f);
}

// At or below the threshold only the make-up gain applies, and the meter
// shows no reduction.
TEST_F(CompressorTest, NoReductionAtOrBelowThreshold) {
    const float threshold = std::pow(10.0f, -18.0f / 20.0f);
    for (const float level : {0.05f, threshold}) {
        SCOPED_TRACE(level);
        StereoSignal signal = squareWave(level, 8192);
        const StereoSignal input = signal;
        render(signal);
        for (size_t i = 0; i < signal.left.size(); ++i) {
            ASSERT_FLOAT_EQ(signal.left[i], input.left[i] * makeupLinear()) << i;
        }
        EXPECT_EQ(gDsp.grDb.load(), 0.0f);
    }
}

TEST_F(CompressorTest, RatioOneAppliesOnlyMakeup) {
    gDsp.compRatio = 1.0f;
    StereoSignal signal{sineWave(220.0, rate, 4096, 0.6f), sineWave(330.0, rate, 4096, 0.2f)};
    const StereoSignal input = signal;
    render(signal);
    for (size_t i = 0; i < signal.left.size(); ++i) {
        ASSERT_FLOAT_EQ(signal.left[i], input.left[i] * makeupLinear()) << i;
        ASSERT_FLOAT_EQ(signal.right[i], input.right[i] * makeupLinear()) << i;
    }
    EXPECT_EQ(gDsp.grDb.load(), 0.0f);
}

// One envelope for both channels: a loud left lowers the quiet right as well.
TEST_F(CompressorTest, ChannelsShareOneGain) {
    const SettingsSnapshot settings;
    const CallValues values = computeCallValues(settings, rate, state);
    float minGain = 1.0f;
    StereoPair out;
    for (int i = 0; i < 200; ++i) out = processCompressor(state, values, {0.5f, 0.01f}, minGain);
    EXPECT_NEAR(out.l / 0.5f, out.r / 0.01f, 1e-5f);
    EXPECT_NEAR(out.r / 0.01f, 0.355f * values.makeupLin, 0.002f);
}

// A single full-scale click moves the envelope 18 % of the way at once; it
// then falls with a time constant of about 833 samples and the gain returns.
TEST_F(CompressorTest, ClickAttackAndRelease) {
    const SettingsSnapshot settings;
    const CallValues values = computeCallValues(settings, rate, state);
    float minGain = 1.0f;
    const StereoPair click = processCompressor(state, values, {1.0f, 0.0f}, minGain);
    EXPECT_FLOAT_EQ(state.compEnvelope, 0.18f);
    const float clickGain = std::pow(0.18f / values.threshLin, -0.75f);
    EXPECT_FLOAT_EQ(click.l, values.makeupLin * clickGain);
    EXPECT_FLOAT_EQ(minGain, clickGain);

    for (int i = 0; i < 833; ++i) processCompressor(state, values, {0.0f, 0.0f}, minGain);
    EXPECT_NEAR(state.compEnvelope, 0.18f * std::exp(-1.0f), 0.001f);
    const StereoPair later = processCompressor(state, values, {0.01f, 0.01f}, minGain);
    EXPECT_FLOAT_EQ(later.l, 0.01f * values.makeupLin);
    EXPECT_FLOAT_EQ(minGain, clickGain);  // the deepest gain of the call stays
}

// Each call's meter shows only that call's deepest reduction.
TEST_F(CompressorTest, MeterFollowsEachCall) {
    StereoSignal loud = squareWave(0.9f, 512);
    render(loud);
    EXPECT_LT(gDsp.grDb.load(), -6.0f);

    StereoSignal silence{std::vector<float>(44100), std::vector<float>(44100)};
    render(silence);
    EXPECT_EQ(gDsp.grDb.load(), 0.0f);
}
