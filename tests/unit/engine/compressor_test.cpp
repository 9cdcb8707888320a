#include "engine/compressor.h"

#include <cmath>
#include <vector>

#include "tests/unit/engine/engine_fixture.h"
#include "tests/support/test_signals.h"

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

std::vector<float> timesMakeup(const std::vector<float> &x) {
    std::vector<float> y(x.size());
    for (size_t i = 0; i < x.size(); ++i) y[i] = x[i] * makeupLinear();
    return y;
}


float dcBlockCoef(const EngineState &state, double rate) {
    return computeCallValues(SettingsSnapshot{}, rate, state).dcBlockCoef;
}

// The mean magnitude of the last `frames` samples: the level of a square
// wave whose flat tops the DC blocker tilts a little.
float meanMagnitude(const std::vector<float> &x, size_t frames) {
    double sum = 0.0;
    for (size_t i = x.size() - frames; i < x.size(); ++i) sum += std::fabs(x[i]);
    return static_cast<float>(sum / static_cast<double>(frames));
}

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
    EXPECT_NEAR(meanMagnitude(signal.left, 100), 0.282f, 0.001f);
    EXPECT_NEAR(meanMagnitude(signal.right, 100), 0.282f, 0.001f);
    EXPECT_NEAR(state.compEnvelope, 0.5f, 1e-4f);
    EXPECT_NEAR(gDsp.grDb.load(), -8.98f, 0.02f);
}

// At or below the threshold only the make-up gain applies (then the DC
// blocker every compressor ends with), and the meter shows no reduction.
TEST_F(CompressorTest, NoReductionAtOrBelowThreshold) {
    const float threshold = std::pow(10.0f, -18.0f / 20.0f);
    for (const float level : {0.05f, threshold}) {
        SCOPED_TRACE(level);
        state = EngineState{};
        engineInit(state, rate, 4096);
        StereoSignal signal = squareWave(level, 8192);
        const std::vector<float> expected = dcBlocked(timesMakeup(signal.left), dcBlockCoef(state, rate));
        render(signal);
        for (size_t i = 0; i < signal.left.size(); ++i) {
            ASSERT_FLOAT_EQ(signal.left[i], expected[i]) << i;
        }
        EXPECT_EQ(gDsp.grDb.load(), 0.0f);
    }
}

TEST_F(CompressorTest, RatioOneAppliesOnlyMakeup) {
    gDsp.compRatio = 1.0f;
    StereoSignal signal{sineWave(220.0, rate, 4096, 0.6f), sineWave(330.0, rate, 4096, 0.2f)};
    const float coef = dcBlockCoef(state, rate);
    const std::vector<float> expectedLeft = dcBlocked(timesMakeup(signal.left), coef);
    const std::vector<float> expectedRight = dcBlocked(timesMakeup(signal.right), coef);
    render(signal);
    for (size_t i = 0; i < signal.left.size(); ++i) {
        ASSERT_FLOAT_EQ(signal.left[i], expectedLeft[i]) << i;
        ASSERT_FLOAT_EQ(signal.right[i], expectedRight[i]) << i;
    }
    EXPECT_EQ(gDsp.grDb.load(), 0.0f);
}

// One envelope for both channels: a loud left lowers the quiet right as well.
TEST_F(CompressorTest, ChannelsShareOneGain) {
    const SettingsSnapshot settings;
    const CallValues values = computeCallValues(settings, rate, state);
    float minGain = 1.0f;
    StereoPair out;
    // Alternating, so the DC blocker passes it.
    for (int i = 0; i < 200; ++i) {
        const float sign = i % 2 == 0 ? 1.0f : -1.0f;
        out = processCompressor(state, values, {0.5f * sign, 0.01f * sign}, minGain);
    }
    EXPECT_NEAR(out.l / 0.5f, out.r / 0.01f, 1e-5f);
    EXPECT_NEAR(std::fabs(out.r) / 0.01f, 0.355f * values.makeupLin, 0.002f);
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
    // Without the click's slow tail in the DC blocker, the gain shows bare.
    state.compDcBlocker = {};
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
