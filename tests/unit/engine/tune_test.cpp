/*
 * Drives processTune sample by sample and compares its output with small reference models written
 * here: a high-pass, a fractional delay and a tanh stage. The engine state carries the filter,
 * grain and tracker from one sample to the next, so cases start with engineInit, preset fields
 * where they need to, run a whole signal and then inspect both the output and the state. Settings
 * reach the module only as call values computed from a snapshot.
 */
#include "engine/tune.h"

#include <cmath>
#include <limits>
#include <string>

#include "tests/support/test_signals.h"
#include "tests/unit/engine/tune_test_support.h"

namespace {

// The key is set explicitly because the tones used below lie near A3 (220 Hz), which belongs to E
// minor; a change of key could move the note the tracker aims for.
SettingsSnapshot tuneSettings(float transposeSt = 0.0f, float satAmt = 0.15f) {
    SettingsSnapshot settings;
    settings.rootKey = 4;  // E minor
    settings.scaleMinor = true;
    settings.transposeSt = transposeSt;
    settings.satAmt = satAmt;
    return settings;
}

// The state is neither initialized nor reset here, so a caller can preset it and read it
// afterwards. The output is as long as the input and includes the module's delay at its start.
StereoSignal runTune(EngineState &state, const CallValues &values, const StereoSignal &in) {
    StereoSignal out{std::vector<float>(in.left.size()), std::vector<float>(in.left.size())};
    for (size_t i = 0; i < in.left.size(); ++i) {
        const StereoPair y = processTune(state, values, {in.left[i], in.right[i]});
        out.left[i] = y.l;
        out.right[i] = y.r;
    }
    return out;
}

StereoSignal monoSine(double hz, double rate, size_t frames) {
    // Both channels get the same samples in phase, so their mid is the tone itself.
    const std::vector<float> tone = sineWave(hz, rate, frames, 0.5f);
    return {tone, tone};
}

// The high-pass the module applies before anything else, run on its own.
std::vector<float> highPassed(const std::vector<float> &x, float coef) {
    std::vector<float> y(x.size());
    float prevIn = 0.0f;
    float prevOut = 0.0f;
    for (size_t i = 0; i < x.size(); ++i) {
        // A constant input makes x[i] - prevIn zero, so the output then shrinks by coef at each
        // step and an offset dies away.
        y[i] = (prevOut + x[i] - prevIn) * coef;
        prevIn = x[i];
        prevOut = y[i];
    }
    return y;
}

// x at a fractional time, linearly interpolated; silence before the start.
double sampleAt(const std::vector<float> &x, double t) {
    // With the 343.23-sample delay, output 343 asks for t = -0.23: whole is -1, frac 0.77, and the
    // result is 0.77 of x[0]. Callers must keep whole + 1 inside x.
    const double whole = std::floor(t);
    const double frac = t - whole;
    const auto at = [&](double i) { return i < 0.0 ? 0.0 : static_cast<double>(x[size_t(i)]); };
    return at(whole) * (1.0 - frac) + at(whole + 1.0) * frac;
}

}  // namespace

using TuneTest = TuneEngineTest;

// The tracker hears a tone just off an E minor note and asks for a little
// more than an octave, which the limits turn into exactly 2 or 0.5.
TEST_F(TuneTest, ConstantRatioShiftsByAnOctave) {
    struct Case {
        std::string name;
        float ratio;
        float transposeSt;
        double inputHz;
    };
    // Near A3, 218 Hz raised an octave onto 440 Hz asks for 440 / 218 = 2.018, limited to 2; 222
    // Hz lowered onto 110 Hz asks for 0.495, limited to 0.5.
    const std::vector<Case> cases{
        {"up", 2.0f, 12.0f, 218.0},
        {"down", 0.5f, -12.0f, 222.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        engineInit(state, rate, 4096);
        // Presetting both ratios to the final value leaves no glide, so the whole run is shifted
        // by one ratio.
        state.targetRatio = c.ratio;
        state.smoothRatio = c.ratio;
        const StereoSignal out = runTune(state, valuesFor(tuneSettings(c.transposeSt)),
                                         monoSine(c.inputHz, rate, 32768));
        EXPECT_EQ(state.smoothRatio, c.ratio);
        EXPECT_EQ(state.missCount, 0);
        const double expectedHz = c.inputHz * c.ratio;
        EXPECT_NEAR(zeroCrossingFrequency(out.left, rate, 16384), expectedHz, 0.005 * expectedHz);
        EXPECT_NEAR(zeroCrossingFrequency(out.right, rate, 16384), expectedHz, 0.005 * expectedHz);
    }
}

// Noise has no pitch, so the ratio stays 1 and the grain stays whatever
// periodEstimate holds: the output is the high-passed input, 4 + W/2 later.
TEST_F(TuneTest, RatioOneDelaysByHalfAGrainThatFollowsThePeriod) {
    // NaN marks the case that keeps the period engineInit sets. It compares unequal even to
    // itself, hence the isnan test below.
    constexpr float kAsInitialized = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::string name;
        float periodEstimate;
        double delay;
    };
    // The grain W is twice the period, held between 320 and 1440. Period 200 gives 400 and a delay
    // of 4 + 200 = 204; period 900 would give 1800, is cut to 1440 and delays by 724.
    const std::vector<Case> cases{
        {"right after initialization", kAsInitialized, 4.0 + 44100.0 / 130.0},
        {"period 100: grain at its floor of 320", 100.0f, 164.0},
        {"period 200: grain 400", 200.0f, 204.0},
        {"period 900: grain at its ceiling of 1440", 900.0f, 724.0},
    };
    // Different seeds per channel make a swap or a mix of left and right show up.
    const StereoSignal in{whiteNoise(6000, 0.5f, 1), whiteNoise(6000, 0.5f, 2)};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        engineInit(state, rate, 4096);
        // The reference high-pass starts from zero, so the module's own filter memory must too, or
        // the first samples would differ.
        state.hpPrevIn = {};
        state.hpPrevOut = {};
        if (!std::isnan(c.periodEstimate)) state.periodEstimate = c.periodEstimate;
        const float periodBefore = state.periodEstimate;
        const CallValues values = valuesFor(tuneSettings(0.0f, 0.0f));
        const StereoSignal out = runTune(state, values, in);
        // These guard the premise: the tracker found no pitch, the grain length did not change and
        // the phase did not move. Otherwise the delay would not be constant.
        ASSERT_GT(state.missCount, 14);
        ASSERT_EQ(state.periodEstimate, periodBefore);
        ASSERT_EQ(state.shiftPhase, 0.0);

        const std::vector<float> expectedL = highPassed(in.left, values.hpCoef);
        const std::vector<float> expectedR = highPassed(in.right, values.hpCoef);
        for (size_t i = 0; i < in.left.size(); ++i) {
            const double t = static_cast<double>(i) - c.delay;
            ASSERT_NEAR(out.left[i], sampleAt(expectedL, t), 1e-5) << "at " << i;
            ASSERT_NEAR(out.right[i], sampleAt(expectedR, t), 1e-5) << "at " << i;
        }
    }
}

// A quiet tone on a large DC offset would pass the gate unfiltered; a tone
// in opposite polarity on the two channels has no mid at all.
TEST_F(TuneTest, TrackerHearsTheHighPassedMidOfBothChannels) {
    struct Case {
        std::string name;
        StereoSignal in;
    };
    const std::vector<float> quietTone = sineWave(220.0, rate, 8064, 0.002f);
    const std::vector<float> tone = sineWave(220.0, rate, 8064, 0.3f);
    // The offset is far larger than the tone's 0.002 amplitude, so only a level taken after the
    // high-pass stays low.
    std::vector<float> onOffset = quietTone;
    for (float &sample : onOffset) sample += 0.5f;
    std::vector<float> inverted = tone;
    for (float &sample : inverted) sample = -sample;
    const std::vector<Case> cases{
        {"quiet tone on a DC offset", {onOffset, onOffset}},
        {"tone in opposite polarity", {tone, inverted}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EngineState tracked;
        engineInit(tracked, rate, 4096);
        runTune(tracked, valuesFor(tuneSettings()), c.in);
        // The tracker analyses once per 192 samples, so 8064 samples give 42 analyses, and all of
        // them must be misses.
        EXPECT_EQ(tracked.missCount, 8064 / 192);
    }
}

TEST_F(TuneTest, SaturationStageRunsOnlyAbove002) {
    struct Case {
        float satAmt;
        bool saturates;
    };
    const std::vector<Case> cases{{0.0f, false}, {0.02f, false}, {0.021f, true}, {0.15f, true}};
    const StereoSignal in{whiteNoise(4096, 0.8f, 3), whiteNoise(4096, 0.8f, 4)};
    for (const Case &c : cases) {
        SCOPED_TRACE("satAmt " + std::to_string(c.satAmt));
        // Two states are needed because each run advances its own; fed the same input, they should
        // differ only by the saturation stage.
        EngineState clean;
        EngineState saturated;
        engineInit(clean, rate, 4096);
        engineInit(saturated, rate, 4096);
        const StereoSignal plain = runTune(clean, valuesFor(tuneSettings(0.0f, 0.0f)), in);
        const StereoSignal out = runTune(saturated, valuesFor(tuneSettings(0.0f, c.satAmt)), in);
        if (!c.saturates) {
            // No tolerance here: at 0.02 and below the stage must be skipped, not merely be weak.
            EXPECT_EQ(out.left, plain.left);
            EXPECT_EQ(out.right, plain.right);
            continue;
        }
        // The normalised tanh of the shifted voice, then the DC blocker.
        const float drive = 1.0f + 1.8f * c.satAmt;
        // Dividing by tanh(drive) maps an input of 1 to 1. At satAmt 0.15 the drive is 1.27, which
        // gives small signals a gain of about 1.49.
        const auto throughStage = [&](const std::vector<float> &x) {
            std::vector<float> y(x.size());
            for (size_t i = 0; i < x.size(); ++i) {
                y[i] = static_cast<float>(std::tanh(drive * x[i]) / std::tanh(drive));
            }
            return dcBlocked(y, valuesFor(tuneSettings(0.0f, c.satAmt)).dcBlockCoef);
        };
        const std::vector<float> expectedLeft = throughStage(plain.left);
        const std::vector<float> expectedRight = throughStage(plain.right);
        for (size_t i = 0; i < in.left.size(); ++i) {
            ASSERT_NEAR(out.left[i], expectedLeft[i], 2e-6f);
            ASSERT_NEAR(out.right[i], expectedRight[i], 2e-6f);
        }
    }
}

TEST_F(TuneTest, ResetClearsLinesButGrainCarriesOn) {
    state.targetRatio = 2.0f;
    state.smoothRatio = 2.0f;
    const CallValues values = valuesFor(tuneSettings(12.0f));
    runTune(state, values, monoSine(218.0, rate, 5000));
    const double phase = state.shiftPhase;
    const int32_t writeIndex = state.shiftWriteIndex;
    const float period = state.periodEstimate;
    // If the phase or the period still had its starting value, the comparisons after the reset
    // would prove nothing.
    ASSERT_NE(phase, 0.0);
    ASSERT_NE(period, 44100.0f / 130.0f);

    engineReset(state);
    EXPECT_EQ(state.shiftPhase, phase);
    EXPECT_EQ(state.shiftWriteIndex, writeIndex);
    EXPECT_EQ(state.periodEstimate, period);
    EXPECT_EQ(state.smoothRatio, 1.0f);

    // With both ratios back at 1 the phase stands where the reset found it.
    const StereoPair y = processTune(state, values, {0.0f, 0.0f});
    EXPECT_EQ(state.shiftPhase, phase);
    EXPECT_EQ(state.shiftWriteIndex, writeIndex + 1);
    // Silence in gives exact silence out only if no part of the earlier tone is left in the delay
    // lines or filters.
    EXPECT_EQ(y.l, 0.0f);
    EXPECT_EQ(y.r, 0.0f);
}
