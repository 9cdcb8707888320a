#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/call_values.h"
#include "engine/modules.h"
#include "tests/unit/engine/engine_fixture.h"
#include "tests/support/test_signals.h"

namespace {

// Every module that processes sound once, in the table's order (tune,
// compressor, saturator, ...), and the compressor again before the polish.
const std::vector<RackKind> kFullRack = [] {
    std::vector<RackKind> rack;
    for (const ModuleRow &row : kModules) {
        if (!processesSound(row)) continue;
        if (row.kind == RackKind::Mix) rack.push_back(RackKind::Comp);
        rack.push_back(row.kind);
    }
    return rack;
}();

// The same rack with the first compressor and the saturator swapped.
const std::vector<RackKind> kSwappedRack = [] {
    std::vector<RackKind> rack = kFullRack;
    std::swap(rack[1], rack[2]);
    return rack;
}();

StereoSignal tones(size_t frames, float amplitude) {
    return {sineWave(220.0, 44100.0, frames, amplitude),
            sineWave(347.0, 44100.0, frames, amplitude)};
}

}  // namespace

class RackTest : public EngineTest {
protected:
    // Renders through a fresh instance, so two racks can be compared.
    StereoSignal renderFresh(const std::vector<RackKind> &rack, StereoSignal signal,
                             size_t block = 512) {
        setRack(rack);
        state = EngineState{};
        engineInit(state, rate, 4096);
        render(signal, block);
        return signal;
    }
};

// A module added to the table must still leave the full rack within the slots.
TEST_F(RackTest, TheFullRackFitsTheSlots) {
    EXPECT_LE(kFullRack.size(), static_cast<size_t>(kMaxRackSlots));
}

TEST_F(RackTest, SlotOrderChangesTheSound) {
    gDsp.meterSimMode = 3;
    const StereoSignal input = tones(22050, 0.7f);
    const StereoSignal a = renderFresh(kFullRack, input);
    const StereoSignal b = renderFresh(kSwappedRack, input);
    float largest = 0.0f;
    for (size_t i = 0; i < a.left.size(); ++i) {
        largest = std::max({largest, std::fabs(a.left[i] - b.left[i]),
                            std::fabs(a.right[i] - b.right[i])});
    }
    EXPECT_GT(largest, 0.01f);
}

// With ratio 1 the compressor is a make-up gain and its DC blocker, so two
// slots of it apply both twice, on the one blocker memory they share.
TEST_F(RackTest, KindInTwoSlotsRunsTwice) {
    gDsp.compRatio = 1.0f;
    const float makeup = std::pow(10.0f, gDsp.compMakeupDb.load() / 20.0f);
    const float coef = computeCallValues(SettingsSnapshot{}, rate, state).dcBlockCoef;
    const StereoSignal input = tones(2048, 0.3f);
    const StereoSignal twice = renderFresh({RackKind::Comp, RackKind::Comp}, input);
    // Frame by frame: the second slot's blocker starts from what the first
    // slot left in the shared memory on this frame.
    StereoPair previousIn, previousOut;
    const auto block = [&](StereoPair x) {
        const StereoPair y{x.l - previousIn.l + coef * previousOut.l, x.r - previousIn.r + coef * previousOut.r};
        previousIn = x;
        previousOut = y;
        return y;
    };
    for (size_t i = 0; i < input.left.size(); ++i) {
        const StereoPair once = block({input.left[i] * makeup, input.right[i] * makeup});
        const StereoPair expected = block({once.l * makeup, once.r * makeup});
        ASSERT_FLOAT_EQ(twice.left[i], expected.l) << i;
        ASSERT_FLOAT_EQ(twice.right[i], expected.r) << i;
    }
}

// A render of one frame per call hears every module frame by frame; longer
// calls run the rack a module at a time over runs of frames, or frame by
// frame where two slots share state. Either way the samples must be the same,
// bit for bit.
struct SliceCase {
    const char *name;
    std::vector<RackKind> rack;
};

class RackSlices : public RackTest, public ::testing::WithParamInterface<SliceCase> {};

TEST_P(RackSlices, SoundTheSameWhateverTheCallLength) {
    gDsp.meterSimMode = 4;
    gDsp.halfMix = 0.5f;
    StereoSignal input = tones(12000, 0.5f);
    // A glide, so the pitch tracker moves its correction during the run.
    const StereoSignal glide = {sineWave(180.0, 44100.0, 12000, 0.4f), sineWave(181.0, 44100.0, 12000, 0.4f)};
    for (size_t i = 0; i < input.left.size(); ++i) {
        input.left[i] += glide.left[i] * static_cast<float>(i) / 12000.0f;
        input.right[i] += glide.right[i];
    }
    const StereoSignal frameByFrame = renderFresh(GetParam().rack, input, 1);
    for (const size_t block : {size_t{4096}, size_t{257}, size_t{7}}) {
        const StereoSignal inRuns = renderFresh(GetParam().rack, input, block);
        for (size_t i = 0; i < input.left.size(); ++i) {
            ASSERT_EQ(inRuns.left[i], frameByFrame.left[i]) << "block " << block << ", frame " << i;
            ASSERT_EQ(inRuns.right[i], frameByFrame.right[i]) << "block " << block << ", frame " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Racks, RackSlices,
    ::testing::Values(
        SliceCase{"Default", {RackKind::Tune, RackKind::Comp, RackKind::Reverb}},
        SliceCase{"EveryKindOnceButPolish",
                  {RackKind::Saturacja, RackKind::Halftime, RackKind::Reverb, RackKind::Comp,
                   RackKind::Meter, RackKind::Tune}},
        SliceCase{"TuneAndPolishShareTheirHighPass", {RackKind::Mix, RackKind::Tune}},
        SliceCase{"HalftimeTwice", {RackKind::Halftime, RackKind::Reverb, RackKind::Halftime}},
        SliceCase{"Full", kFullRack}),
    [](const ::testing::TestParamInfo<SliceCase> &param) { return std::string(param.param.name); });

struct LoudCase {
    const char *name;
    std::vector<RackKind> rack;
    int32_t meterSimMode;
};

class RackLoudInput : public RackTest, public ::testing::WithParamInterface<LoudCase> {};

// Whatever the rack and settings push out, the render's clamp keeps the
// output finite and within full scale.
TEST_P(RackLoudInput, StaysWithinFullScale) {
    const LoudCase c = GetParam();
    gDsp.meterSimMode = c.meterSimMode;
    gDsp.satAmt = 1.0f;
    gDsp.compMakeupDb = 18.0f;
    gDsp.reverbMix = 1.0f;
    gDsp.delayMix = 1.0f;
    gDsp.preDelayMs = 0.0f;
    const StereoSignal out = renderFresh(c.rack, tones(44100, 6.0f));
    for (size_t i = 0; i < out.left.size(); ++i) {
        ASSERT_TRUE(std::fabs(out.left[i]) <= 1.0f) << i << ": " << out.left[i];
        ASSERT_TRUE(std::fabs(out.right[i]) <= 1.0f) << i << ": " << out.right[i];
    }
}

INSTANTIATE_TEST_SUITE_P(
    Racks, RackLoudInput,
    ::testing::Values(LoudCase{"Full", kFullRack, 0}, LoudCase{"FullPhone", kFullRack, 4},
                      LoudCase{"Gains", {RackKind::Comp, RackKind::Saturacja, RackKind::Reverb,
                                         RackKind::Saturacja}, 0}),
    [](const ::testing::TestParamInfo<LoudCase> &param) { return std::string(param.param.name); });

// A slot of a kind that only opens a page in the editor is heard as no slot
// at all: alone, and between two modules that process sound.
TEST_F(RackTest, PageOnlyKindsLeaveTheSoundUntouched) {
    const StereoSignal input = tones(4096, 0.5f);
    const StereoSignal withoutThem = renderFresh({RackKind::Comp, RackKind::Reverb}, input);
    int pageOnly = 0;
    for (const ModuleRow &row : kModules) {
        if (processesSound(row)) continue;
        ++pageOnly;
        SCOPED_TRACE(std::string(row.wireName));
        const StereoSignal alone = renderFresh({row.kind}, input);
        EXPECT_EQ(alone.left, input.left);
        EXPECT_EQ(alone.right, input.right);
        const StereoSignal between = renderFresh({RackKind::Comp, row.kind, RackKind::Reverb}, input);
        EXPECT_EQ(between.left, withoutThem.left);
        EXPECT_EQ(between.right, withoutThem.right);
    }
    EXPECT_EQ(pageOnly, 4);
}

// A row that processes sound can be run both ways, frame by frame and over a
// run; a page-only row has nothing to run (the render never calls it).
TEST_F(RackTest, EveryRowThatProcessesSoundRunsBothWays) {
    for (const ModuleRow &row : kModules) {
        SCOPED_TRACE(std::string(row.wireName));
        EXPECT_EQ(row.frame != nullptr, row.processesSound);
        EXPECT_EQ(row.run != nullptr, row.processesSound);
    }
}

// The buffers each module's row asks for are the ones it needs: on an
// instance that was never initialized, every module that needs buffers
// passes the sound on as it came, and those that need none still work.
TEST_F(RackTest, OnAnInstanceNeverInitializedOnlyModulesWithoutBuffersRun) {
    // The playback simulation's streaming mode, which turns the level down.
    gDsp.meterSimMode = 3;
    const StereoSignal input = tones(1024, 0.5f);
    for (const ModuleRow &row : kModules) {
        if (!processesSound(row)) continue;
        SCOPED_TRACE(std::string(row.wireName));
        setRack({row.kind});
        state = EngineState{};
        StereoSignal signal = input;
        render(signal);
        const bool needsBuffers = row.needs[0].buffer != nullptr;
        EXPECT_EQ(signal.left == input.left && signal.right == input.right, needsBuffers);
    }
}
