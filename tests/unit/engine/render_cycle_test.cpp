/*
 * Renders short signals whose samples are out of range or not finite and checks both the output
 * and what stays behind in the engine. The fixture's render works in place on the signal and on
 * the shared `state`, with settings taken from `gDsp`, so the rack and settings must be in place
 * before the call.
 */
#include "engine/render_cycle.h"

#include <cmath>
#include <limits>
#include <vector>

#include "engine/modules.h"
#include "tests/unit/engine/engine_fixture.h"

TEST_F(EngineTest, BypassClampsAndStillWritesHistory) {
    gDsp.bypass = true;
    StereoSignal signal{{1.5f, -3.0f, 0.25f}, {0.5f, 2.0f, -0.25f}};
    render(signal);
    EXPECT_EQ(signal.left, (std::vector<float>{1.0f, -1.0f, 0.25f}));
    EXPECT_EQ(signal.right, (std::vector<float>{0.5f, 1.0f, -0.25f}));
    EXPECT_EQ(state.halfWriteIndex, 3);
    // The history takes the sample before the clamp: it holds 1.5 where the output holds 1.0.
    EXPECT_EQ(state.halfHistoryL[0], 1.5f);
}

TEST_F(EngineTest, NonFiniteInputIsSilenceAndLeavesNoTrace) {
    // Every module that processes sound, twice over for the shared high-pass.
    std::vector<RackKind> rack;
    for (const ModuleRow &row : kModules) {
        if (processesSound(row)) rack.push_back(row.kind);
    }
    setRack(rack);
    // Mode 4 runs the phone filters, whose memories would carry a bad sample into later frames.
    gDsp.meterSimMode = 4;
    const float poison[] = {std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()};
    for (float bad : poison) {
        // Two fresh engines: initialization keeps the small filter memories.
        EngineState clean;
        engineInit(clean, rate, 4096);
        state = EngineState{};
        engineInit(state, rate, 4096);
        StereoSignal reference{std::vector<float>(4096, 0.0f), std::vector<float>(4096, 0.0f)};
        for (size_t i = 0; i < 4096; ++i) {
            reference.left[i] = 0.3f * std::sin(0.02f * static_cast<float>(i));
            reference.right[i] = 0.2f * std::sin(0.03f * static_cast<float>(i));
        }
        StereoSignal poisoned = reference;
        // The channels go bad on different frames, so each is also checked while the other stays
        // finite: silencing a whole frame would fail the comparison.
        poisoned.left[100] = bad;
        poisoned.right[2000] = bad;
        reference.left[100] = 0.0f;
        reference.right[2000] = 0.0f;
        // The poisoned run must equal a run where those samples were silent.
        std::swap(state, clean);
        render(reference);
        // Render only sees `state`, so the clean engine is swapped in for the reference and out
        // again before the poisoned run.
        std::swap(state, clean);
        render(poisoned);
        for (size_t i = 0; i < 4096; ++i) {
            ASSERT_TRUE(std::isfinite(poisoned.left[i]) && std::isfinite(poisoned.right[i])) << i;
            ASSERT_EQ(poisoned.left[i], reference.left[i]) << i;
            ASSERT_EQ(poisoned.right[i], reference.right[i]) << i;
        }
        EXPECT_TRUE(std::isfinite(gDsp.peakDb.load()));
        EXPECT_TRUE(std::isfinite(gDsp.bands[7].load()));
    }
}
