#include "engine/halftime.h"

#include <cmath>
#include <vector>

#include "engine/saturator.h"
#include "tests/unit/engine/engine_fixture.h"
#include "tests/support/test_signals.h"

class HalftimeTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        setRack({RackKind::Halftime});
    }

    static StereoSignal sine(double hz, size_t frames, float amplitude = 0.5f) {
        return {sineWave(hz, 44100.0, frames, amplitude), sineWave(hz, 44100.0, frames, amplitude)};
    }
};

class HalftimeOctave : public HalftimeTest, public ::testing::WithParamInterface<double> {};

// The two heads read the input at half speed: an octave lower. 440 Hz keeps
// the heads in phase; 330 Hz puts them a quarter period apart.
TEST_P(HalftimeOctave, ReplaysAnOctaveDown) {
    const double hz = GetParam();
    gDsp.halfMix = 1.0f;
    StereoSignal signal = sine(hz, 4 * 44100);
    render(signal);
    const size_t settled = 44100;  // the heads then read only recorded input
    EXPECT_NEAR(zeroCrossingFrequency(signal.left, rate, settled), hz / 2.0, hz * 0.005);
    EXPECT_NEAR(zeroCrossingFrequency(signal.right, rate, settled), hz / 2.0, hz * 0.005);
}

INSTANTIATE_TEST_SUITE_P(Tones, HalftimeOctave, ::testing::Values(440.0, 330.0));

// The replay comes from the plug-in's input, so modules before the slot
// change nothing at a full mix.
TEST_F(HalftimeTest, FullMixIgnoresWhatPrecedesTheSlot) {
    gDsp.halfMix = 1.0f;
    StereoSignal alone = sine(300.0, 30000);
    StereoSignal behindModules = alone;
    render(alone);

    EngineState other;
    engineInit(other, rate, 4096);
    setRack({RackKind::Comp, RackKind::Saturacja, RackKind::Halftime});
    renderCycle(other, processWideBlock(), behindModules.left.data(), behindModules.right.data(), 30000, rate);
    EXPECT_EQ(behindModules.left, alone.left);
    EXPECT_EQ(behindModules.right, alone.right);
}

// At a zero mix the slot hands on its input, but the grain phase and the
// smoother still move, so raising the mix later starts mid-cycle.
TEST_F(HalftimeTest, ZeroMixPassesTheSlotInputAndRunsOn) {
    gDsp.halfMix = 0.0f;
    setRack({RackKind::Saturacja, RackKind::Halftime});
    const size_t frames = 3000;
    StereoSignal signal = sine(300.0, frames);
    const StereoSignal input = signal;
    render(signal);

    const CallValues values = computeCallValues(readSettingsSnapshot(processWideBlock()), rate, state);
    EngineState saturatorAlone;
    for (size_t i = 0; i < frames; ++i) {
        const StereoPair expected = processSaturator(saturatorAlone, values, {input.left[i], input.right[i]});
        ASSERT_EQ(signal.left[i], expected.l) << i;
        ASSERT_EQ(signal.right[i], expected.r) << i;
    }
    EXPECT_NEAR(state.halfPhase, static_cast<double>(frames) * values.halfStep, 1e-9);
    EXPECT_NE(state.halfSmooth.l, 0.0f);
}

struct HeadCase {
    int32_t writeIndex;
    size_t cellBefore;  // the two cells the second head reads between
};

class HalftimeHeads : public HalftimeTest, public ::testing::WithParamInterface<HeadCase> {};

// At phase 0 the first head is silent (weight 0) and the second reads
// halfGrain / 2 = 9922.5 samples behind the present, wrapping round the ring.
TEST_P(HalftimeHeads, SecondHeadStartsHalfAGrainBehind) {
    const HeadCase c = GetParam();
    std::vector<float> &history = state.halfHistoryL;
    for (size_t i = 0; i < history.size(); ++i) history[i] = static_cast<float>(i) * 1e-6f;
    state.halfWriteIndex = c.writeIndex;
    state.halfSmooth = {};
    SettingsSnapshot settings;
    settings.halfMix = 1.0f;
    const CallValues values = computeCallValues(settings, rate, state);
    const StereoPair out = processHalftime(state, values, {0.9f, 0.9f});

    const float between = 0.5f * (history[c.cellBefore] + history[c.cellBefore + 1]);
    EXPECT_FLOAT_EQ(out.l, 0.25f * between);  // one step of the smoother
    EXPECT_EQ(out.r, 0.0f);                   // the right history is silent
    EXPECT_DOUBLE_EQ(state.halfPhase, values.halfStep);
}

INSTANTIATE_TEST_SUITE_P(WriteIndices, HalftimeHeads,
                         ::testing::Values(HeadCase{20000, 10077},
                                           HeadCase{100, 4 * 44100 + 100 - 9923}));

// The grain is 0.45 s at the host's own rate, down to the lowest the engine
// computes at.
TEST_F(HalftimeTest, LowRatesKeepTheGrainInSeconds) {
    struct Case {
        double hostRate;
        double grainRate;
    };
    for (const Case c : {Case{22050.0, 22050.0}, Case{16000.0, 16000.0}, Case{8000.0, 8000.0},
                         Case{4000.0, 8000.0}}) {
        const CallValues values = computeCallValues(SettingsSnapshot{}, c.hostRate, state);
        EXPECT_DOUBLE_EQ(values.halfGrain, 0.45 * c.grainRate) << c.hostRate;
    }
}
