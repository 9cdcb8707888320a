#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/tanh_pair.h"

namespace {

float roundedTanh(float x) { return static_cast<float>(std::tanh(static_cast<long double>(x))); }

int32_t ulpsApart(float a, float b) {
    const auto ia = std::bit_cast<int32_t>(a);
    const auto ib = std::bit_cast<int32_t>(b);
    return ia > ib ? ia - ib : ib - ia;
}

}  // namespace

// Every 101st float from 0 up to 12 (past the point where tanh rounds to 1),
// both signs, each as the left and the right lane: the result is the
// correctly rounded tanh, barring the odd case a hair from a rounding tie,
// which may be one ulp off.
TEST(TanhPair, IsTheCorrectlyRoundedTanhAcrossTheRange) {
    const auto last = std::bit_cast<uint32_t>(12.0f);
    int64_t checked = 0;
    int64_t oneUlpOff = 0;
    for (uint32_t bits = 0; bits <= last; bits += 101) {
        const float x = std::bit_cast<float>(bits);
        const StereoPair y = tanhPair({x, -x});
        const float expected = roundedTanh(x);
        ASSERT_LE(ulpsApart(y.l, expected), 1) << x;
        ASSERT_EQ(y.r, -y.l) << x;
        if (y.l != expected) ++oneUlpOff;
        ++checked;
    }
    EXPECT_LT(oneUlpOff, checked / 100000 + 1) << oneUlpOff << " of " << checked;
}

TEST(TanhPair, EdgesOfTheRange) {
    const float inf = std::numeric_limits<float>::infinity();
    const float tiny = std::numeric_limits<float>::denorm_min();
    struct Case {
        float in, out;
    } const cases[] = {
        {0.0f, 0.0f},   {1e-30f, 1e-30f}, {tiny, tiny},         {9.0f, roundedTanh(9.0f)},
        {9.5f, 1.0f},   {30.0f, 1.0f},    {1e30f, 1.0f},        {inf, 1.0f},
        {0.5f, roundedTanh(0.5f)},        {0x1p-12f, roundedTanh(0x1p-12f)},
    };
    for (const Case &c : cases) {
        const StereoPair y = tanhPair({c.in, -c.in});
        EXPECT_EQ(y.l, c.out) << c.in;
        EXPECT_EQ(y.r, -c.out) << c.in;
    }
    EXPECT_TRUE(std::signbit(tanhPair({-0.0f, 0.0f}).l));
    EXPECT_FALSE(std::signbit(tanhPair({-0.0f, 0.0f}).r));
}
