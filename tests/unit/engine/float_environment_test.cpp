// Subnormal numbers are flushed to zero during a render call, and the host's
// own floating-point setting is back afterwards, whatever it was.
#include "engine/float_environment.h"

#include <cmath>
#include <limits>

#include "tests/unit/engine/engine_fixture.h"

namespace {

// Loads and stores through volatile, so the arithmetic happens at run time,
// between the switches, and is not folded by the compiler.
struct Flushes {
    bool results;
    bool inputs;
};

Flushes probe() {
    volatile float smallestNormal = std::numeric_limits<float>::min();
    volatile float subnormal = std::numeric_limits<float>::denorm_min() * 64.0f;
    volatile double smallestNormalDouble = std::numeric_limits<double>::min();
    volatile float halved = smallestNormal * 0.5f;
    volatile float kept = subnormal * 1.0f;
    volatile double halvedDouble = smallestNormalDouble * 0.5;
    return {halved == 0.0f && halvedDouble == 0.0, kept == 0.0f};
}

bool holdsSubnormal(const std::vector<float> &samples) {
    for (float x : samples) {
        if (std::fpclassify(x) == FP_SUBNORMAL) return true;
    }
    return false;
}

}  // namespace

TEST(FloatEnvironment, FlushesInsideTheScopeAndRestoresTheHostsSetting) {
    const Flushes plain = probe();
    ASSERT_FALSE(plain.results);
    ASSERT_FALSE(plain.inputs);
    {
        const DenormalsAsZero flushing;
        const Flushes inside = probe();
        EXPECT_TRUE(inside.results);
        EXPECT_TRUE(inside.inputs);
        {
            // A host that flushes already keeps flushing after a nested scope.
            const DenormalsAsZero nested;
        }
        EXPECT_TRUE(probe().results);
    }
    const Flushes after = probe();
    EXPECT_FALSE(after.results);
    EXPECT_FALSE(after.inputs);
}

// A reverb tail after one click decays through the subnormal range to exact
// silence: no sample written and no comb or echo cell left is subnormal, and
// the test's own setting is as it was between and after the calls.
TEST_F(EngineTest, ReverbTailFallsToZeroWithoutSubnormals) {
    setRack({RackKind::Reverb});
    gDsp.delayMix = 0.0f;
    const size_t frames = static_cast<size_t>(rate) * 20;
    StereoSignal signal{std::vector<float>(frames, 0.0f), std::vector<float>(frames, 0.0f)};
    signal.left[0] = 1.0f;
    signal.right[0] = -1.0f;
    render(signal, 4096);

    EXPECT_FALSE(probe().results);
    EXPECT_NE(signal.left[frames / 4], 0.0f);
    EXPECT_EQ(signal.left.back(), 0.0f);
    EXPECT_EQ(signal.right.back(), 0.0f);
    EXPECT_FALSE(holdsSubnormal(signal.left));
    EXPECT_FALSE(holdsSubnormal(signal.right));
    for (const auto *bank : {&state.combsL, &state.combsR}) {
        for (const CombFilter &comb : *bank) EXPECT_FALSE(holdsSubnormal(comb.buffer));
    }
    EXPECT_FALSE(holdsSubnormal(state.delayL));
    EXPECT_FALSE(holdsSubnormal(state.delayR));
}
