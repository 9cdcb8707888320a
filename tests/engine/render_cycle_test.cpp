/*
 * Renders three frames under bypass, some beyond full scale: the output is clamped to ±1, while
 * the half history keeps the unclamped 1.5.
 */
#include "engine/render_cycle.h"

#include "engine_fixture.h"

TEST_F(EngineTest, BypassClampsAndStillWritesHistory) {
    gDsp.bypass = true;
    StereoSignal signal{{1.5f, -3.0f, 0.25f}, {0.5f, 2.0f, -0.25f}};
    render(signal);
    EXPECT_EQ(signal.left, (std::vector<float>{1.0f, -1.0f, 0.25f}));
    EXPECT_EQ(signal.right, (std::vector<float>{0.5f, 1.0f, -0.25f}));
    EXPECT_EQ(state.halfWriteIndex, 3);
    EXPECT_EQ(state.halfHistoryL[0], 1.5f);
}
