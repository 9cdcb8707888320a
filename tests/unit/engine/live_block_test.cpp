// Renders with a live block of their own: two instances with different
// settings stay apart, and neither touches the process-wide block.
#include <gtest/gtest.h>

#include <vector>

#include "engine/dsp_block.h"
#include "engine/engine_state.h"
#include "engine/render_cycle.h"
#include "tests/unit/engine/engine_fixture.h"
#include "tests/support/test_signals.h"

namespace {

// A voice slightly sharp of A4, on both sides.
StereoSignal sharpVoice(double rate) {
    std::vector<float> tone = sineWave(452.0, rate, 44100, 0.5f);
    return {tone, tone};
}

void renderWith(EngineState &state, const LiveBlock &live, StereoSignal &signal, double rate) {
    for (size_t start = 0; start < signal.left.size(); start += 512) {
        const size_t n = std::min<size_t>(512, signal.left.size() - start);
        renderCycle(state, live, signal.left.data() + start, signal.right.data() + start, static_cast<uint32_t>(n), rate);
    }
}

using LiveBlockTest = EngineTest;

TEST_F(LiveBlockTest, AnOwnedBlockStartsWithTheDefaultSettingsAndRack) {
    OwnedLiveBlock owned;
    const DspBlock initial;
    EXPECT_EQ(owned.dsp.rootKey.load(), initial.rootKey.load());
    EXPECT_EQ(owned.dsp.reverbMix.load(), initial.reverbMix.load());
    EXPECT_EQ(owned.rackCount.load(), 3);
    EXPECT_EQ(owned.rackSlots[0].kind.load(), static_cast<int32_t>(RackKind::Tune));
    EXPECT_EQ(owned.rackSlots[1].kind.load(), static_cast<int32_t>(RackKind::Comp));
    EXPECT_EQ(owned.rackSlots[2].kind.load(), static_cast<int32_t>(RackKind::Reverb));
}

// The same settings and rack give the same samples, whichever block holds them.
TEST_F(LiveBlockTest, AnOwnedBlockRendersAsTheProcessWideOneDoes) {
    setRack({RackKind::Tune, RackKind::Comp, RackKind::Reverb});
    OwnedLiveBlock owned;
    StereoSignal throughProcessWide = sharpVoice(rate);
    StereoSignal throughOwned = throughProcessWide;
    renderWith(state, processWideBlock(), throughProcessWide, rate);
    EngineState other;
    engineInit(other, rate, 4096);
    renderWith(other, owned.view(), throughOwned, rate);
    EXPECT_EQ(throughOwned.left, throughProcessWide.left);
    EXPECT_EQ(throughOwned.right, throughProcessWide.right);
    EXPECT_EQ(owned.dsp.peakDb.load(), gDsp.peakDb.load());
    EXPECT_EQ(owned.dsp.targetMidi.load(), gDsp.targetMidi.load());
}

TEST_F(LiveBlockTest, TwoInstancesWithDifferentSettingsStayApart) {
    const float peakBefore = gDsp.peakDb.load();
    const int32_t targetBefore = gDsp.targetMidi.load();
    const int32_t noteBefore = gDsp.noteMidi.load();
    const int32_t keyBefore = gDsp.rootKey.load();
    OwnedLiveBlock first;
    OwnedLiveBlock second;
    // The first in C major (A is in it), the second in C# major (A is not:
    // the voice goes to G# or A#); the second without its reverb.
    first.dsp.rootKey = 0;
    first.dsp.scaleMinor = false;
    second.dsp.rootKey = 1;
    second.dsp.scaleMinor = false;
    second.rackCount = 2;
    EngineState firstState, secondState;
    engineInit(firstState, rate, 4096);
    engineInit(secondState, rate, 4096);
    StereoSignal firstOut = sharpVoice(rate);
    StereoSignal secondOut = firstOut;
    renderWith(firstState, first.view(), firstOut, rate);
    renderWith(secondState, second.view(), secondOut, rate);

    EXPECT_EQ(first.dsp.targetMidi.load(), 69);
    EXPECT_NE(second.dsp.targetMidi.load(), 69);
    EXPECT_NE(firstOut.left, secondOut.left);
    EXPECT_GT(first.dsp.peakDb.load(), -96.0f);
    // Nothing reached the process-wide block.
    EXPECT_EQ(gDsp.targetMidi.load(), targetBefore);
    EXPECT_EQ(gDsp.noteMidi.load(), noteBefore);
    EXPECT_EQ(gDsp.peakDb.load(), peakBefore);
    EXPECT_EQ(gDsp.rootKey.load(), keyBefore);
}

}  // namespace
