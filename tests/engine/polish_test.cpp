#include "engine/polish.h"

#include <cmath>
#include <vector>

#include "engine_fixture.h"
#include "test_signals.h"

class PolishTest : public EngineTest {
protected:
    CallValues valuesWith(float mixPolish) const {
        SettingsSnapshot settings;
        settings.mixPolish = mixPolish;
        return computeCallValues(settings, rate, state);
    }
};

// The tanh limiter holds the output within full scale at any amount.
TEST_F(PolishTest, FullScaleInputStaysWithinOne) {
    for (const float amount : {0.0f, 0.55f, 1.0f}) {
        const CallValues values = valuesWith(amount);
        const std::vector<float> tone = sineWave(997.0, rate, 4410);
        for (size_t i = 0; i < tone.size(); ++i) {
            // Opposite channels give the largest side signal, equal ones the largest mid.
            const float l = i % 2 == 0 ? 1.0f : -1.0f;
            for (const StereoPair in : {StereoPair{l, -l}, StereoPair{l, l}, StereoPair{tone[i], 1.0f}}) {
                const StereoPair out = processPolish(state, values, in);
                ASSERT_LE(std::fabs(out.l), 1.0f) << amount << " " << i;
                ASSERT_LE(std::fabs(out.r), 1.0f) << amount << " " << i;
            }
        }
    }
}

TEST_F(PolishTest, RemovesDc) {
    const CallValues values = valuesWith(0.0f);
    StereoPair out;
    for (int i = 0; i < 2000; ++i) out = processPolish(state, values, {0.5f, -0.3f});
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
