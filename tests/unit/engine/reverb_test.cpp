/*
 * Drives the reverb and echo module with impulses, noise and silence, and reads its delays and
 * gains off the output. Settings become CallValues through computeCallValues, and processReverb
 * then takes one stereo sample at a time, while the engine state carries the delay lines from call
 * to call. A second run on the same state therefore continues the first, which the tests of muted
 * mixes and of reset depend on. Most expected positions are exact sample indices, because a line
 * that has received nothing yet returns exactly zero.
 */
#include "engine/reverb.h"

#include <array>
#include <cmath>
#include <vector>

#include "tests/unit/engine/engine_fixture.h"
#include "tests/support/test_signals.h"

namespace {

// Expected buffer sizes in samples for an engine initialized at `rate`.
struct LineLengths {
    double rate;
    std::array<size_t, 4> combsL;
    std::array<size_t, 4> combsR;
    std::array<size_t, 4> allpasses;  // L1, L2, R1, R2
    size_t preDelay;
    size_t echo;
};

// Runs `input` (left, right per sample) through the module alone and returns
// its output; samples beyond the input are silence.
std::vector<StereoPair> runReverb(EngineState &state, const CallValues &values,
                                  const std::vector<StereoPair> &input, size_t frames) {
    // The length of the run is `frames`, not the input's: an empty input plays out what the lines
    // already hold.
    std::vector<StereoPair> out(frames);
    for (size_t i = 0; i < frames; ++i) {
        out[i] = processReverb(state, values, i < input.size() ? input[i] : StereoPair{});
    }
    return out;
}

// Returns out.size() when the channel stays silent, an index no sample has, so a missing
// reflection fails a comparison with a position inside the run.
size_t firstNonZeroAfter(const std::vector<StereoPair> &out, size_t from, bool left) {
    for (size_t i = from; i < out.size(); ++i) {
        if ((left ? out[i].l : out[i].r) != 0.0f) return i;
    }
    return out.size();
}

}  // namespace

class ReverbTest : public EngineTest {
protected:
    CallValues valuesWith(float reverbMix, float delayMix, float preDelayMs = 28.0f) const {
        SettingsSnapshot settings;
        settings.reverbMix = reverbMix;
        settings.delayMix = delayMix;
        settings.preDelayMs = preDelayMs;
        return computeCallValues(settings, rate, state);
    }
    // The echo repeats after the line's full size, spare samples included: 18522 + 64 = 18586
    // samples at 44.1 kHz.
    size_t echoLength() const { return state.delayL.size(); }
};

class ReverbLineLengths : public ::testing::TestWithParam<LineLengths> {};

// The reverb's filters scale with the rate, so its times stay the same in
// seconds; rates below 8 kHz are sized as 8 kHz.
TEST_P(ReverbLineLengths, ScaleWithTheRate) {
    const LineLengths expected = GetParam();
    EngineState state;
    engineInit(state, expected.rate, 4096);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(state.combsL[i].buffer.size(), expected.combsL[i]) << "left comb " << i;
        EXPECT_EQ(state.combsR[i].buffer.size(), expected.combsR[i]) << "right comb " << i;
    }
    EXPECT_EQ(state.allpassL1.buffer.size(), expected.allpasses[0]);
    EXPECT_EQ(state.allpassL2.buffer.size(), expected.allpasses[1]);
    EXPECT_EQ(state.allpassR1.buffer.size(), expected.allpasses[2]);
    EXPECT_EQ(state.allpassR2.buffer.size(), expected.allpasses[3]);
    EXPECT_EQ(state.preDelayL.size(), expected.preDelay);
    EXPECT_EQ(state.preDelayR.size(), expected.preDelay);
    EXPECT_EQ(state.delayL.size(), expected.echo);
    EXPECT_EQ(state.delayR.size(), expected.echo);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, ReverbLineLengths,
    ::testing::Values(LineLengths{44100.0,
                                  {1557, 1617, 1491, 1422},
                                  {1640, 1710, 1572, 1514},
                                  {225, 556, 248, 579},
                                  13230 + 64,
                                  18522 + 64},
                      LineLengths{22050.0,
                                  {778, 808, 745, 711},
                                  {820, 855, 786, 757},
                                  {112, 278, 124, 289},
                                  6615 + 64,
                                  9261 + 64},
                      LineLengths{16000.0,
                                  {564, 586, 540, 515},
                                  {595, 620, 570, 549},
                                  {81, 201, 89, 210},
                                  4800 + 64,
                                  6720 + 64},
                      LineLengths{8000.0,
                                  {282, 293, 270, 257},
                                  {297, 310, 285, 274},
                                  {40, 100, 44, 105},
                                  2400 + 64,
                                  3360 + 64},
                      LineLengths{4000.0,
                                  {282, 293, 270, 257},
                                  {297, 310, 285, 274},
                                  {40, 100, 44, 105},
                                  2400 + 64,
                                  3360 + 64}));

struct PreDelayCase {
    float preDelayMs;
    size_t samples;
};

class ReverbPreDelay : public ReverbTest, public ::testing::WithParamInterface<PreDelayCase> {};

// The shortest comb (1422 left, 1514 right) answers first, one comb length
// after the pre-delayed impulse enters the bank.
TEST_P(ReverbPreDelay, DelaysTheFirstReflection) {
    const PreDelayCase c = GetParam();
    // An echo mix of 0 keeps the echo out of the output, so the first sound after the dry impulse
    // has to come from the combs.
    const CallValues values = valuesWith(0.42f, 0.0f, c.preDelayMs);
    const auto out = runReverb(state, values, {{1.0f, 1.0f}}, 14000);
    // The search starts at 1 because sample 0 holds the dry impulse. With 28 ms the left side
    // answers at 1234 + 1422 = 2656; the latest answer, 11025 + 1514 = 12539, still fits in the
    // 14000 frames.
    EXPECT_EQ(firstNonZeroAfter(out, 1, true), c.samples + 1422);
    EXPECT_EQ(firstNonZeroAfter(out, 1, false), c.samples + 1514);
}

// Milliseconds are cut to whole samples: 28 ms at 44.1 kHz is 1234.8, so 1234. A setting of 0
// still delays by one sample.
INSTANTIATE_TEST_SUITE_P(Delays, ReverbPreDelay,
                         ::testing::Values(PreDelayCase{0.0f, 1},
                                           PreDelayCase{28.0f, 1234},
                                           PreDelayCase{250.0f, 11025}));

// The two reverb channels never mix; the echo carries the left to the right,
// but only from its second repeat on.
TEST_F(ReverbTest, LeftOnlyImpulseStaysLeftUntilTheSecondEcho) {
    const CallValues values = valuesWith(0.42f, 0.22f);
    const size_t n = echoLength();
    const auto out = runReverb(state, values, {{1.0f, 0.0f}}, 2 * n + 1);
    // Index 2n is the last sample of the run; a right side that never sounded would give 2n + 1
    // instead.
    EXPECT_EQ(firstNonZeroAfter(out, 0, false), 2 * n);
    float tailEnergy = 0.0f;
    // Samples 1 to n - 1 lie after the dry impulse and before the first echo, so this energy comes
    // from the reverb alone.
    for (size_t i = 1; i < n; ++i) tailEnergy += out[i].l * out[i].l;
    EXPECT_GT(tailEnergy, 1e-3f);
}

struct EchoCase {
    float delayMix;
    float feedback;
};

class ReverbEcho : public ReverbTest, public ::testing::WithParamInterface<EchoCase> {};

// With the reverb silent, a left impulse returns on the left after one line
// length, on the right after two and on the left after three, each repeat
// scaled by the feedback.
TEST_P(ReverbEcho, PingPongsWithTheFeedback) {
    const EchoCase c = GetParam();
    const CallValues values = valuesWith(0.0f, c.delayMix);
    // Feedback grows with the mix; both cases lie on 0.28 + 0.35 × mix, for example 0.28 + 0.35 ×
    // 0.22 = 0.357.
    EXPECT_NEAR(values.delayFeedback, c.feedback, 1e-6f);
    const size_t n = echoLength();
    const auto out = runReverb(state, values, {{1.0f, 0.0f}}, 3 * n + 1);
    // For a mix of 0.22 the weight is 0.099, so the three repeats come out at about 0.099, 0.0353
    // and 0.0126. The first has not been through the feedback yet.
    const float weight = c.delayMix * 0.45f;
    const float fb = values.delayFeedback;
    // The echo is added on top of the dry signal: even at a full echo mix the impulse passes at 1,
    // as only the reverb mix lowers the dry weight.
    EXPECT_EQ(out[0].l, 1.0f);
    EXPECT_FLOAT_EQ(out[n].l, weight);
    EXPECT_EQ(out[n].r, 0.0f);
    EXPECT_FLOAT_EQ(out[2 * n].r, fb * weight);
    EXPECT_EQ(out[2 * n].l, 0.0f);
    EXPECT_FLOAT_EQ(out[3 * n].l, fb * fb * weight);
    // Everything between the repeats must be exactly zero, which also shows that a reverb mix of 0
    // lets nothing of the fed combs through.
    for (size_t i = 1; i < 3 * n; ++i) {
        if (i == n || i == 2 * n) continue;
        ASSERT_EQ(out[i].l, 0.0f) << i;
        ASSERT_EQ(out[i].r, 0.0f) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Mixes, ReverbEcho,
                         ::testing::Values(EchoCase{0.22f, 0.357f}, EchoCase{1.0f, 0.63f}));

// With a mix of 0 the effects are silent but still fed: raising the mix later
// plays what built up meanwhile.
TEST_F(ReverbTest, SilentMixesStillFeedTheLines) {
    const auto muted = runReverb(state, valuesWith(0.0f, 0.0f), {{1.0f, 1.0f}}, 4000);
    // Sample 0 is skipped because the dry impulse passes there.
    for (size_t i = 1; i < muted.size(); ++i) ASSERT_EQ(muted[i].l, 0.0f) << i;

    const auto tail = runReverb(state, valuesWith(0.42f, 0.22f), {}, echoLength());
    float tailEnergy = 0.0f;
    // These samples follow the 4000 muted ones and end long before the first echo, so only the
    // reverb can supply the energy.
    for (size_t i = 0; i < 1000; ++i) tailEnergy += tail[i].l * tail[i].l;
    EXPECT_GT(tailEnergy, 1e-4f);
    // The impulse's first echo, one line length after it went in.
    EXPECT_NEAR(tail[echoLength() - muted.size()].l, 0.22f * 0.45f, 0.005f);
}

// Reset silences the tails and echoes at once; positions run on.
TEST_F(ReverbTest, ResetClearsTailsAndKeepsPositions) {
    const CallValues values = valuesWith(0.42f, 0.22f);
    // 5000 samples are more than the 28 ms pre-delay and the longest comb together, so sound is
    // circulating in the combs when the reset comes.
    std::vector<StereoPair> noise(5000);
    for (size_t i = 0; i < noise.size(); ++i) {
        noise[i] = {std::sin(0.37f * static_cast<float>(i)), std::cos(0.11f * static_cast<float>(i))};
    }
    runReverb(state, values, noise, noise.size());

    // A full copy, taken before the reset, gives the positions to compare with.
    const EngineState before = state;
    engineReset(state);
    EXPECT_EQ(state.preDelayIndex, before.preDelayIndex);
    EXPECT_EQ(state.delayIndex, before.delayIndex);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(state.combsL[i].index, before.combsL[i].index);
        EXPECT_EQ(state.combsR[i].index, before.combsR[i].index);
        // The comb's own memory has to be cleared along with its buffer, or it would feed sound
        // back into the empty line.
        EXPECT_EQ(state.combsL[i].store, 0.0f);
    }
    EXPECT_EQ(state.allpassL1.index, before.allpassL1.index);
    EXPECT_EQ(state.allpassR2.index, before.allpassR2.index);

    // Two echo lengths of silence read every line from end to end, so a sample left anywhere in a
    // buffer would show up as a nonzero output.
    const auto after = runReverb(state, values, {}, 2 * echoLength());
    for (size_t i = 0; i < after.size(); ++i) {
        ASSERT_EQ(after[i].l, 0.0f) << i;
        ASSERT_EQ(after[i].r, 0.0f) << i;
    }
}

TEST_F(ReverbTest, DefaultsKeepTheDrySignalAtTheDryWeight) {
    const CallValues values = valuesWith(0.42f, 0.22f);
    // The dry weight falls by 0.45 of the reverb mix: 1 - 0.45 × 0.42 = 0.811.
    EXPECT_NEAR(values.reverbDryWeight, 0.811f, 1e-6f);
    // On a fresh state the lines are still empty, so the first output is the dry part alone.
    const StereoPair out = processReverb(state, values, {0.5f, -0.25f});
    EXPECT_FLOAT_EQ(out.l, 0.5f * 0.811f);
    EXPECT_FLOAT_EQ(out.r, -0.25f * 0.811f);
}
