// A fixture for engine tests: an initialized engine state, the process-wide
// settings block and rack put back to their initial values around each test,
// and helpers to run stereo signals through the render cycle.
#pragma once

#include <gtest/gtest.h>

#include <vector>
#include <vector>

#include "engine/dsp_block.h"
#include "engine/engine_state.h"
#include "engine/render_cycle.h"

// Tests built on this fixture share the globals gDsp, gRackSlots and gRackCount, so they are put
// back both before and after each test. A test then changes settings or calls setRack, and render
// cuts its signal into blocks that go through renderCycle in place. The one EngineState carries
// over from block to block and from one render call to the next.
inline void restoreLiveSettings() {
    // The values come from a default-constructed block, so a changed default needs no edit here,
    // but a setting is put back only if it is listed below.
    const DspBlock initial;
    gDsp.rootKey = initial.rootKey.load();
    gDsp.scaleMinor = initial.scaleMinor.load();
    gDsp.retuneMs = initial.retuneMs.load();
    gDsp.flexAmt = initial.flexAmt.load();
    gDsp.transposeSt = initial.transposeSt.load();
    gDsp.satAmt = initial.satAmt.load();
    gDsp.hpfHz = initial.hpfHz.load();
    gDsp.reverbMix = initial.reverbMix.load();
    gDsp.preDelayMs = initial.preDelayMs.load();
    gDsp.delayMix = initial.delayMix.load();
    gDsp.compThreshDb = initial.compThreshDb.load();
    gDsp.compRatio = initial.compRatio.load();
    gDsp.compMakeupDb = initial.compMakeupDb.load();
    gDsp.halfMix = initial.halfMix.load();
    gDsp.mixPolish = initial.mixPolish.load();
    gDsp.meterSimMode = initial.meterSimMode.load();
    gDsp.bypass = initial.bypass.load();
    gDsp.noteMidi = initial.noteMidi.load();
    gDsp.rawMidi = initial.rawMidi.load();
    gDsp.targetMidi = initial.targetMidi.load();
    gDsp.cents = initial.cents.load();
    for (RackSlot &slot : gRackSlots) {
        slot.kind = 0;
        slot.amount = 0.65f;
        slot.active = true;
    }
    gRackCount = 3;
}

// Takes at most kMaxRackSlots kinds; amount and active stay as they are.
inline void setRack(const std::vector<RackKind> &kinds) {
    int slot = 0;
    for (RackKind kind : kinds) gRackSlots[slot++].kind = static_cast<int32_t>(kind);
    for (int s = slot; s < kMaxRackSlots; ++s) gRackSlots[s].kind = 0;
    gRackCount = slot;
}

// Both sides must be equally long, as render takes the length from the left one alone.
struct StereoSignal {
    std::vector<float> left;
    std::vector<float> right;
};

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        restoreLiveSettings();
        engineInit(state, rate, 4096);
    }
    void TearDown() override { restoreLiveSettings(); }

    // Runs the signal through the render cycle in blocks, in place.
    void render(StereoSignal &signal, size_t block = 512) {
        for (size_t start = 0; start < signal.left.size(); start += block) {
            const size_t n = std::min(block, signal.left.size() - start);
            renderCycle(state, processWideBlock(), signal.left.data() + start, signal.right.data() + start,
                        static_cast<uint32_t>(n), rate);
        }
    }

    // A test that changes this after SetUp must call engineInit again before rendering.
    double rate = 44100.0;
    EngineState state;
};
