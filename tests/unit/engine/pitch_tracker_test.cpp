#include "engine/pitch_tracker.h"

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "engine/pitch_decimation.h"
#include "tests/support/test_signals.h"
#include "tests/unit/engine/tune_test_support.h"

namespace {

constexpr float kSkip = std::numeric_limits<float>::quiet_NaN();
// 21 analyses; the last push runs one.
constexpr size_t kPushes = 21 * 192;

void pushAll(EngineState &state, const CallValues &values, const std::vector<float> &samples) {
    for (const float sample : samples) pitchTrackerPush(state, values, sample);
}

std::vector<float> squareWave(double hz, double rate, size_t frames, float amplitude) {
    std::vector<float> samples = sineWave(hz, rate, frames);
    for (float &sample : samples) sample = sample >= 0.0f ? amplitude : -amplitude;
    return samples;
}

// White noise plus its echoes at whole multiples of `period`: the difference
// at that lag keeps 1 / (echoes + 1) of its usual size and never dips deep.
std::vector<float> combNoise(size_t frames, size_t period, size_t echoes) {
    const std::vector<float> noise = whiteNoise(frames + period * echoes, 0.25f, 7);
    std::vector<float> samples(frames, 0.0f);
    for (size_t i = 0; i < frames; ++i) {
        for (size_t k = 0; k <= echoes; ++k) samples[i] += noise[i + period * echoes - period * k];
    }
    return samples;
}

SettingsSnapshot keyOf(int32_t rootKey, bool minor, float flexAmt = 0.0f,
                       float transposeSt = 0.0f) {
    SettingsSnapshot settings;
    settings.rootKey = rootKey;
    settings.scaleMinor = minor;
    settings.flexAmt = flexAmt;
    settings.transposeSt = transposeSt;
    return settings;
}

}  // namespace

using PitchTrackerTest = TuneEngineTest;

TEST_F(PitchTrackerTest, TonesInsideTheBandAreHeardAndOthersMissed) {
    struct Case {
        std::string name;
        double rate;
        std::function<std::vector<float>(double rate)> signal;
        bool hit;
        float rawMidi;
    };
    const std::vector<Case> cases{
        {"silence", 44100.0, [](double r) { return sineWave(440.0, r, kPushes, 0.0f); }, false,
         kSkip},
        {"70 Hz: the longest lag, exactly on the band edge", 44100.0,
         [](double r) { return sineWave(70.0, r, kPushes, 0.5f); }, false, kSkip},
        {"70.5 Hz", 44100.0, [](double r) { return sineWave(70.5, r, kPushes, 0.5f); }, true,
         37.298f},
        // Its period lies under minLag + 1, so the dip is found one lag late
        // and the parabola stops at half a sample: still a hit.
        {"879 Hz", 44100.0, [](double r) { return sineWave(879.0, r, kPushes, 0.5f); }, true,
         kSkip},
        {"110 Hz", 44100.0, [](double r) { return sineWave(110.0, r, kPushes, 0.5f); }, true,
         45.0f},
        {"300 Hz at 96 kHz", 96000.0, [](double r) { return sineWave(300.0, r, kPushes, 0.5f); },
         true, 62.373f},
        {"square at RMS 0.0044, under the gate", 44100.0,
         [](double r) { return squareWave(220.0, r, kPushes, 0.0044f); }, false, kSkip},
        {"square at RMS 0.0046, over the gate", 44100.0,
         [](double r) { return squareWave(220.0, r, kPushes, 0.0046f); }, true, kSkip},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        engineInit(state, c.rate, 4096);
        gDsp.rawMidi = -100.0f;
        const CallValues values = computeCallValues(keyOf(4, true), c.rate, state);
        pushAll(state, values, c.signal(c.rate));
        if (c.hit) {
            EXPECT_EQ(state.missCount, 0);
        } else {
            EXPECT_EQ(state.missCount, 21);
            EXPECT_EQ(state.targetRatio, values.transposeRatio);
        }
        if (!std::isnan(c.rawMidi)) {
            EXPECT_NEAR(gDsp.rawMidi.load(), c.rawMidi, 0.03f);
        }
    }
}

TEST_F(PitchTrackerTest, HeardNoteIsSnappedToTheScaleAndPublished) {
    struct Case {
        std::string name;
        double hz;
        SettingsSnapshot settings;
        float rawMidi;
        int32_t target;
        float cents;
        float ratio;
    };
    const std::vector<Case> cases{
        {"A 440 in E minor", 440.0, keyOf(4, true), 69.0f, 69, 0.0f, 1.0f},
        {"450 Hz in C major", 450.0, keyOf(0, false), 69.389f, 69, -38.9f, 0.97778f},
        {"450 Hz in C major, up 3", 450.0, keyOf(0, false, 0.0f, 3.0f), 69.389f, 69, -38.9f,
         0.97778f * 1.18921f},
        {"E5 in E minor", 659.255, keyOf(4, true), 76.0f, 76, 0.0f, 1.0f},
        {"up an octave and 0.8: limited to 2", 314.70, keyOf(4, true, 0.0f, 12.0f), 63.2f, 64,
         80.0f, 2.0f},
        {"down an octave and 0.8: limited to 0.5", 410.54, keyOf(4, true, 0.0f, -12.0f), 67.8f, 67,
         -80.0f, 0.5f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        engineInit(state, rate, 4096);
        const CallValues values = valuesFor(c.settings);
        pushAll(state, values, sineWave(c.hz, rate, kPushes, 0.5f));
        EXPECT_EQ(state.missCount, 0);
        EXPECT_NEAR(gDsp.rawMidi.load(), c.rawMidi, 0.03f);
        EXPECT_EQ(gDsp.noteMidi.load(), c.target);
        EXPECT_EQ(gDsp.targetMidi.load(), c.target);
        EXPECT_NEAR(gDsp.cents.load(), c.cents, 3.0f);
        EXPECT_NEAR(state.targetRatio, c.ratio, 0.002f);
        EXPECT_NEAR(state.periodEstimate, 44100.0 / c.hz, 0.5);
    }
}

TEST_F(PitchTrackerTest, PeriodSearchPrefersTheFirstDipAndGatesTheFallback) {
    struct Case {
        std::string name;
        double rate;
        std::function<std::vector<float>(size_t frames)> window;
        bool hit;
        float lag;
    };
    const std::vector<Case> cases{
        // Whole periods in the 512 compared samples keep the dip unbiased.
        {"a deeper minimum at the sub-harmonic loses to the first dip", 44100.0,
         [](size_t n) {
             std::vector<float> x = sineWave(44100.0 / 128.0, 44100.0, n, 0.5f);
             const std::vector<float> sub = sineWave(44100.0 / 256.0, 44100.0, n, 0.05f);
             for (size_t i = 0; i < n; ++i) x[i] += sub[i];
             return x;
         },
         true, 128.0f},
        {"no dip under 0.22, minimum 0.25: the fallback takes it", 44100.0,
         [](size_t n) { return combNoise(n, 100, 3); }, true, 100.0f},
        {"fallback minimum 0.5 is too shallow", 44100.0,
         [](size_t n) { return combNoise(n, 100, 1); }, false, 0.0f},
        {"white noise", 44100.0, [](size_t n) { return whiteNoise(n, 0.5f); }, false, 0.0f},
        // 100 is the shortest lag at 88 kHz, so it is not refined: 880 Hz exactly.
        {"a period of exactly 880 Hz", 88000.0, [](size_t n) { return combNoise(n, 100, 3); },
         false, 0.0f},
        {"window one sample short", 44100.0,
         [](size_t n) { return sineWave(441.0, 44100.0, n - 1, 0.5f); }, false, 0.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const CallValues values = computeCallValues(SettingsSnapshot{}, c.rate, state);
        const std::vector<float> window = c.window(static_cast<size_t>(values.maxLag) + 514);
        const std::optional<PitchPeriod> period = findPitchPeriod(window, values);
        ASSERT_EQ(period.has_value(), c.hit);
        if (c.hit) {
            EXPECT_NEAR(period->lag, c.lag, 0.25f);
            EXPECT_FLOAT_EQ(period->hz, values.renderRate / period->lag);
        }
    }
}

TEST_F(PitchTrackerTest, TargetIsTheNearestScaleNoteSoftenedByFlex) {
    struct Case {
        std::string name;
        SettingsSnapshot settings;
        float rawMidi;
        int32_t target;
        float diff;
    };
    const std::vector<Case> cases{
        {"C major, no flex", keyOf(0, false), 69.389f, 69, -0.389f},
        {"on the note", keyOf(0, false), 60.0f, 60, 0.0f},
        {"nearest note is in the octave above", keyOf(0, false), 59.6f, 60, 0.4f},
        {"flex 1, inside the window: scaled", keyOf(4, true, 1.0f), 68.7f, 69, 0.045f},
        {"flex 1, tie between G and A: G is met first", keyOf(4, true, 1.0f), 68.0f, 67, -0.79f},
        {"flex 1, tie between D and E: E is met first", keyOf(4, true, 1.0f), 63.0f, 64, 0.79f},
        {"flex 0.5, inside the window", keyOf(0, false, 0.5f), 59.9f, 60, 0.0575f},
        {"flex 0.5, outside: half the window off", keyOf(0, false, 0.5f), 59.6f, 60, 0.295f},
        {"flex 0.02: window under 0.01 leaves it alone", keyOf(0, false, 0.02f), 69.5f, 69, -0.5f},
        {"B minor", keyOf(11, true), 66.4f, 66, -0.4f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const NoteTarget target = targetNote(c.rawMidi, valuesFor(c.settings));
        EXPECT_EQ(target.note, c.target);
        EXPECT_NEAR(target.diff, c.diff, 1e-4f);
    }
}

TEST_F(PitchTrackerTest, EndOfPhraseHoldsThenReleasesThenClearsTheNote) {
    const CallValues values = valuesFor(keyOf(0, false, 0.0f, 3.0f));
    pushAll(state, values, sineWave(450.0, rate, kPushes, 0.5f));
    ASSERT_EQ(state.missCount, 0);

    // The window still holds the tone for a few analyses after it stops;
    // whatever they heard last is what a miss holds on to.
    const std::vector<float> silence(192, 0.0f);
    float heldRatio = state.targetRatio;
    float heldCents = gDsp.cents.load();
    float heldRaw = gDsp.rawMidi.load();
    const int32_t heldNote = gDsp.noteMidi.load();
    for (int analysis = 0; analysis < 60 && state.missCount < 45; ++analysis) {
        pushAll(state, values, silence);
        const int32_t misses = state.missCount;
        SCOPED_TRACE("misses in a row: " + std::to_string(misses));
        if (misses == 0) {
            heldRatio = state.targetRatio;
            heldCents = gDsp.cents.load();
            heldRaw = gDsp.rawMidi.load();
            continue;
        }
        EXPECT_EQ(state.targetRatio, misses < 15 ? heldRatio : values.transposeRatio);
        EXPECT_EQ(gDsp.cents.load(), misses < 15 ? heldCents : 0.0f);
        EXPECT_EQ(gDsp.noteMidi.load(), misses < 41 ? heldNote : -1);
        EXPECT_EQ(gDsp.rawMidi.load(), misses < 41 ? heldRaw : 0.0f);
        EXPECT_EQ(gDsp.targetMidi.load(), heldNote);
    }
    EXPECT_EQ(state.missCount, 45);
    EXPECT_NE(heldRatio, values.transposeRatio);
    EXPECT_NE(heldCents, 0.0f);
}

// At 44.1 kHz the window is 630 + 514 = 1144 samples; 1152 pushes end on an
// analysis, so the window starts exactly 8 pushes in.
TEST_F(PitchTrackerTest, GateHearsExactlyTheOldest512SamplesOfTheWindow) {
    struct Case {
        std::string name;
        size_t leadingSilence;
        size_t quietSamples;
        float quietRms;
        bool hit;
    };
    // Just over the gate with all 512 samples, just under with 511 of them.
    constexpr float kBarelyOver = 0.0045f * 1.0005f;
    const std::vector<Case> cases{
        {"all 512 samples barely over the gate", 8, 1144, kBarelyOver, true},
        {"the oldest of them silent", 9, 1143, kBarelyOver, false},
        {"quiet oldest 512, loud newer samples", 8, 512, 0.0044f, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        engineInit(state, rate, 4096);
        std::vector<float> pushes(c.leadingSilence, 0.0f);
        const std::vector<float> quiet = squareWave(220.0, rate, 1152, c.quietRms);
        const std::vector<float> loud = squareWave(220.0, rate, 1152, 0.5f);
        for (size_t i = 0; pushes.size() < 1152; ++i) {
            pushes.push_back(i < c.quietSamples ? quiet[i] : loud[i]);
        }
        pushAll(state, valuesFor(keyOf(4, true)), pushes);
        EXPECT_EQ(state.missCount == 0, c.hit);
    }
}

// A ring that initialization never sized is a miss on every analysis and
// is never written.
TEST_F(PitchTrackerTest, AnalysisRunsOnEvery192ndPush) {
    EngineState unsized;
    for (EngineState *tracked : {&state, &unsized}) {
        SCOPED_TRACE(tracked == &state ? "initialized" : "never initialized");
        const CallValues values = valuesFor(keyOf(4, true));
        for (const int32_t analyses : {1, 2}) {
            pushAll(*tracked, values, std::vector<float>(191, 0.0f));
            EXPECT_EQ(tracked->missCount, analyses - 1);
            pitchTrackerPush(*tracked, values, 0.0f);
            EXPECT_EQ(tracked->missCount, analyses);
        }
    }
    EXPECT_EQ(unsized.pitchRingIndex, 0);
    EXPECT_EQ(unsized.targetRatio, 1.0f);
}

// From 88.2 kHz on the tracker hears a low-passed copy of the voice at
// 44.1–48 kHz: the same 70–880 Hz range as at 48 kHz, the same note, and a
// period the shifter can use, counted in render samples. 128 kHz is heard
// at 42.7 kHz (every third sample), 384 kHz at 48 kHz (every eighth).
TEST_F(PitchTrackerTest, HighRatesHearTheSameNoteAsAt48kHz) {
    const std::vector<double> tones{73.416, 110.0, 220.0, 440.0, 783.991};
    const auto hear = [&](double hz, double sessionRate) {
        engineInit(state, sessionRate, 4096);
        gDsp.rawMidi = -100.0f;
        const CallValues values = computeCallValues(keyOf(4, true), sessionRate, state);
        pushAll(state, values, sineWave(hz, sessionRate, static_cast<size_t>(sessionRate / 2), 0.5f));
        EXPECT_EQ(state.missCount, 0);
        return gDsp.rawMidi.load();
    };
    for (const double hz : tones) {
        const float at48kHz = hear(hz, 48000.0);
        EXPECT_NEAR(at48kHz, 69.0 + 12.0 * std::log2(hz / 440.0), 0.01) << hz << " Hz at 48 kHz";
        for (const double sessionRate : {88200.0, 96000.0, 128000.0, 176400.0, 192000.0, 384000.0}) {
            SCOPED_TRACE(std::to_string(hz) + " Hz at " + std::to_string(sessionRate) + " Hz");
            EXPECT_NEAR(hear(hz, sessionRate), at48kHz, 0.03f);
            EXPECT_NEAR(state.periodEstimate, sessionRate / hz, 0.001 * sessionRate / hz);
        }
    }
}

// One analysis per 192 analysed samples: about 4 ms at any rate, so the held
// correction and the note display last as long in a 192 kHz session as in a
// 48 kHz one. Rates between and beyond the usual ones are analysed at the
// nearest rate to 44.1–48 kHz that a whole step reaches (at most every 16th
// sample), with lags that stay inside the fixed arrays, and still hear a
// voice.
TEST_F(PitchTrackerTest, AnalysisHopLastsAsLongAtEveryRate) {
    struct Case {
        double rate;
        int32_t pushesPerAnalysis;
    };
    const std::vector<Case> cases{
        {44100.0, 192},  {64000.0, 192},  {88200.0, 384},   {96000.0, 384},
        {128000.0, 576}, {192000.0, 768}, {384000.0, 1536}, {1000000.0, 3072},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz");
        engineInit(state, c.rate, 4096);
        const CallValues values = computeCallValues(keyOf(4, true), c.rate, state);
        const auto hop = static_cast<size_t>(c.pushesPerAnalysis);
        pushAll(state, values, std::vector<float>(hop - 1, 0.0f));
        EXPECT_EQ(state.missCount, 0);
        pushAll(state, values, std::vector<float>(hop, 0.0f));
        EXPECT_EQ(state.missCount, 1);
        pitchTrackerPush(state, values, 0.0f);
        EXPECT_EQ(state.missCount, 2);

        gDsp.rawMidi = -100.0f;
        pushAll(state, values, sineWave(220.0, c.rate, static_cast<size_t>(c.rate / 4), 0.5f));
        EXPECT_EQ(state.missCount, 0);
        EXPECT_NEAR(gDsp.rawMidi.load(), 57.0f, 0.03f);
    }
}

// What lies above the analysis rate's Nyquist frequency would fold down into
// the voice's range: a -20 dBFS tone just under 48 kHz would pose as a voice
// at 300 Hz, on its own or over a quieter voice. The low-pass keeps it out.
TEST_F(PitchTrackerTest, UltrasoundDoesNotFoldDownIntoAPitch) {
    struct Case {
        double rate;
        double ultrasoundHz;
        float voiceAmplitude;
    };
    const std::vector<Case> cases{
        {96000.0, 47700.0, 0.0f},   {96000.0, 47700.0, 0.2f},  {192000.0, 47700.0, 0.0f},
        {192000.0, 48300.0, 0.2f},  {128000.0, 42367.0, 0.0f}, {384000.0, 47700.0, 0.2f},
        {176400.0, 44400.0, 0.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.ultrasoundHz) + " Hz at " + std::to_string(c.rate) +
                     " Hz, voice " + std::to_string(c.voiceAmplitude));
        engineInit(state, c.rate, 4096);
        // Only a hit sets the target note.
        gDsp.targetMidi = -100;
        const CallValues values = computeCallValues(keyOf(4, true), c.rate, state);
        const auto frames = static_cast<size_t>(c.rate / 4);
        std::vector<float> signal = sineWave(220.0, c.rate, frames, c.voiceAmplitude);
        const std::vector<float> ultrasound = sineWave(c.ultrasoundHz, c.rate, frames, 0.1f);
        for (size_t i = 0; i < frames; ++i) signal[i] += ultrasound[i];
        pushAll(state, values, signal);
        if (c.voiceAmplitude > 0.0f) {
            EXPECT_EQ(state.missCount, 0);
            EXPECT_NEAR(gDsp.rawMidi.load(), 57.0f, 0.03f);
        } else {
            EXPECT_EQ(gDsp.targetMidi.load(), -100);
        }
    }
}

// Reset clears the ring; the low-pass ahead of it must forget the same
// sound, or its ringing would reach the cleared ring.
TEST_F(PitchTrackerTest, ResetSilencesTheLowPassWithTheRing) {
    constexpr double kRate = 96000.0;
    engineInit(state, kRate, 4096);
    const CallValues values = computeCallValues(keyOf(4, true), kRate, state);
    pushAll(state, values, sineWave(220.0, kRate, 5000, 0.9f));
    engineReset(state);
    pushAll(state, values, std::vector<float>(64, 0.0f));
    for (const float sample : state.pitchRing) ASSERT_EQ(sample, 0.0f);
}

// The rate the tracker hears the voice at: near 44.1–48 kHz wherever the
// render rate allows it, above the render rate below 22.05 kHz, below it
// from 88.2 kHz up.
TEST(PitchAnalysisRate, StaysNear44To48Kilohertz) {
    struct Case {
        float rate;
        int32_t factor;
        int32_t step;
    };
    const Case cases[] = {
        {8000.0f, 6, 1},   {11025.0f, 4, 1}, {12000.0f, 4, 1},  {16000.0f, 3, 1},  {20000.0f, 2, 1},
        {22050.0f, 1, 1},  {44100.0f, 1, 1}, {48000.0f, 1, 1},  {96000.0f, 1, 2},  {192000.0f, 1, 4},
        {std::nanf(""), 1, 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(pitchAnalysisFactor(c.rate), c.factor) << c.rate;
        EXPECT_EQ(pitchAnalysisStep(c.rate), c.step) << c.rate;
        // Each factor divides the hop, so decisions fall on whole frames.
        EXPECT_EQ(192 % pitchAnalysisFactor(c.rate), 0) << c.rate;
    }
}
