#include "engine/polish.h"

#include <cmath>
#include <string>
#include <vector>

#include "tests/unit/engine/engine_fixture.h"
#include "tests/support/test_signals.h"

class PolishTest : public EngineTest {
protected:
    CallValues valuesWith(float mixPolish) const {
        SettingsSnapshot settings;
        settings.mixPolish = mixPolish;
        return computeCallValues(settings, rate, state);
    }
};

// The tanh limiter holds a sound without offset within full scale at any
// amount (the DC blocker after it passes the highest frequency 0.04 % up).
// Sound pinned to one side moves the limited output's mean, which the blocker
// takes out: that may lift a peak past full scale, never by more than the
// limiter's whole range (the render's final clamp holds it).
TEST_F(PolishTest, FullScaleInputStaysWithinOne) {
    for (const float amount : {0.0f, 0.55f, 1.0f}) {
        const std::vector<float> tone = sineWave(997.0, rate, 4410);
        struct Case {
            const char *name;
            StereoPair (*input)(float alternating, float toneSample);
            float bound;
        };
        // Opposite channels give the largest side signal, equal ones the largest mid.
        const Case cases[] = {
            {"opposite", [](float a, float) { return StereoPair{a, -a}; }, 1.001f},
            {"equal", [](float a, float) { return StereoPair{a, a}; }, 1.001f},
            {"one side pinned", [](float, float t) { return StereoPair{t, 1.0f}; }, 2.0f},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(amount));
            EngineState fresh;
            const CallValues values = valuesWith(amount);
            for (size_t i = 0; i < tone.size(); ++i) {
                const float alternating = i % 2 == 0 ? 1.0f : -1.0f;
                const StereoPair out = processPolish(fresh, values, c.input(alternating, tone[i]));
                ASSERT_LE(std::fabs(out.l), c.bound) << i;
                ASSERT_LE(std::fabs(out.r), c.bound) << i;
            }
        }
    }
}

TEST_F(PolishTest, RemovesDc) {
    const CallValues values = valuesWith(0.0f);
    StereoPair out;
    for (int i = 0; i < 2000; ++i) out = processPolish(state, values, {0.5f, -0.3f});
    // The high-pass ahead of the limiter has it down to a trace; the limiter
    // and the DC blocker after it do the rest within a second.
    EXPECT_NEAR(out.l, 0.0f, 0.01f);
    EXPECT_NEAR(out.r, 0.0f, 0.01f);
    for (int i = 0; i < 44100; ++i) out = processPolish(state, values, {0.5f, -0.3f});
    EXPECT_NEAR(out.l, 0.0f, 1e-4f);
    EXPECT_NEAR(out.r, 0.0f, 1e-4f);
}

struct WideningCase {
    float mixPolish;
    StereoPair input;
    StereoPair firstOutput;  // before the high-pass memory has any history
};

class PolishWidening : public PolishTest, public ::testing::WithParamInterface<WideningCase> {};

// A small first sample shows the gains: 0.988 from the high-pass, the side
// gain on the difference only, then the drive.
TEST_P(PolishWidening, RaisesTheSideAndDrivesBoth) {
    const WideningCase c = GetParam();
    const StereoPair out = processPolish(state, valuesWith(c.mixPolish), c.input);
    EXPECT_NEAR(out.l, c.firstOutput.l, 2e-6f);
    EXPECT_NEAR(out.r, c.firstOutput.r, 2e-6f);
}

INSTANTIATE_TEST_SUITE_P(
    Amounts, PolishWidening,
    ::testing::Values(
        // Amount 0: side gain 1, drive 1, so each channel is only high-passed.
        WideningCase{0.0f, {0.001f, 0.0f}, {0.000988f, 0.0f}},
        // Mid only: drive 1.65, no widening.
        WideningCase{1.0f, {0.001f, 0.001f}, {0.001f * 0.988f * 1.65f, 0.001f * 0.988f * 1.65f}},
        // Side only: side gain 1.45 as well.
        WideningCase{1.0f,
                     {0.001f, -0.001f},
                     {0.001f * 0.988f * 1.45f * 1.65f, -0.001f * 0.988f * 1.45f * 1.65f}},
        // Default 0.55 on the left alone: mid 0.5, side 0.5 × 1.2475, drive 1.3575.
        WideningCase{0.55f,
                     {0.001f, 0.0f},
                     {0.001f * 0.988f * 0.5f * 2.2475f * 1.3575f,
                      -0.001f * 0.988f * 0.5f * 0.2475f * 1.3575f}}));
