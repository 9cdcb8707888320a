/*
 * Checks the saturator's transfer curve one sample at a time. Each input goes through
 * computeCallValues, which turns a settings snapshot into per-call values, and then
 * saturatorCurve, which maps a stereo pair. The tests pin known points, the slope near zero, the
 * difference between the half-waves, the closed formula at amount 1 and the separation of the
 * channels.
 */
#include "engine/saturator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/call_values.h"

namespace {

float saturate(float satAmt, float x) {
    SettingsSnapshot settings;
    settings.satAmt = satAmt;
    const EngineState state;
    const CallValues values = computeCallValues(settings, 44100.0, state);
    return saturatorCurve(values, {x, x}).l;
}

}  // namespace

struct SaturatorCase {
    float satAmt;
    float input;
    float expected;
};

class SaturatorCurve : public ::testing::TestWithParam<SaturatorCase> {};

// The tanh branch is always present, so amount 0 already raises the level.
TEST_P(SaturatorCurve, MatchesTheKnownPoints) {
    const SaturatorCase c = GetParam();
    EXPECT_NEAR(saturate(c.satAmt, c.input), c.expected, 0.0006f);
}

INSTANTIATE_TEST_SUITE_P(Amounts, SaturatorCurve,
                         ::testing::Values(SaturatorCase{0.0f, 0.5f, 0.731f},
                                           SaturatorCase{0.0f, -0.5f, -0.731f},
                                           SaturatorCase{0.15f, 0.5f, 0.812f},
                                           SaturatorCase{0.15f, -0.5f, -0.810f}));

TEST(Saturator, SmallSignalGainFollowsTheAmount) {
    const float x = 1e-4f;
    EXPECT_NEAR(saturate(0.0f, x) / x, 1.50f, 0.005f);
    EXPECT_NEAR(saturate(0.15f, x) / x, 1.84f, 0.005f);
}

TEST(Saturator, PositiveHalfWaveClipsHarderThanNegative) {
    // By the table above, the halves at 0.15 sum to about 0.812 - 0.810 = 0.002; at amount 0 the
    // curve is odd and they cancel.
    EXPECT_GT(saturate(0.15f, 0.5f) + saturate(0.15f, -0.5f), 0.001f);
    EXPECT_FLOAT_EQ(saturate(0.0f, 0.5f) + saturate(0.0f, -0.5f), 0.0f);
}

TEST(Saturator, FullAmountIsTheNamedCurve) {
    for (int step = -150; step <= 150; ++step) {
        const float x = static_cast<float>(step) * 0.01f;
        const double xd = x;
        const double expected = 0.65 * xd + 0.88 * std::tanh(8.0 * (xd + 0.08 * xd * xd));
        // The tolerance is relative; the floor matters at x = 0, where the relative part is zero.
        EXPECT_NEAR(saturate(1.0f, x), expected, std::max(2e-5 * std::fabs(expected), 1e-7))
            << "x = " << x;
    }
}

TEST(Saturator, ChannelsAreIndependent) {
    const SettingsSnapshot settings;
    const EngineState state;
    const CallValues values = computeCallValues(settings, 44100.0, state);
    const StereoPair out = saturatorCurve(values, {0.5f, -0.25f});
    // Equality needs the default satAmt to be 0.15, since the settings above are left untouched.
    EXPECT_EQ(out.l, saturate(0.15f, 0.5f));
    EXPECT_EQ(out.r, saturate(0.15f, -0.25f));
}
