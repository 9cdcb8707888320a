/*
 * Exercises the calls that carry audio: initialize, render, reset and the MIDI call. Initialize
 * checks the formats and sizes the engine's lines; render then checks its arguments, pulls from a
 * callback or a connected unit if there is one, and processes the buffers in place. Many tests
 * turn bypass on so that output can be compared with exact values, and plant marker values to show
 * what a call left untouched. The settings and meters in gDsp are shared by all instances, while
 * the engine state belongs to one.
 */
#include <cmath>
#include <numbers>

#include "tests/unit/formats/au/shell_fixture.h"

namespace {

AudioStreamBasicDescription formatWithChannels(uint32_t channels, double rate = 44100.0) {
    AudioStreamBasicDescription format = defaultStreamFormat();
    format.mChannelsPerFrame = channels;
    format.mSampleRate = rate;
    return format;
}

// A render callback that fills both channels with a constant and counts calls.
struct ConstantSource {
    float value = 0.25f;
    OSStatus status = 0;
    int calls = 0;
    // Static so that its address fits the callback type; the object itself arrives through refCon.
    static OSStatus render(void *refCon, AudioUnitRenderActionFlags *, const AudioTimeStamp *,
                           uint32_t bus, uint32_t frames, AudioBufferList *list) {
        auto *source = static_cast<ConstantSource *>(refCon);
        ++source->calls;
        EXPECT_EQ(bus, 0u);
        for (uint32_t b = 0; b < 2; ++b) {
            auto *samples = static_cast<float *>(list->mBuffers[b].mData);
            for (uint32_t i = 0; i < frames; ++i) samples[i] = source->value;
        }
        // Returned after the buffers are filled, so a source with a failing status has still
        // written its samples.
        return source->status;
    }
};

}  // namespace

TEST_F(ShellTest, InitializeRefusesAnythingButTwoChannels) {
    au().inputFormat = formatWithChannels(1);
    EXPECT_EQ(auInit(self), kAudioUnitErr_FormatNotSupported);
    EXPECT_FALSE(au().initialized);
    // The refusal has to come before any engine memory is sized, so the history is still empty.
    EXPECT_TRUE(au().processor.engine.halfHistoryL.empty());
    // Mends one side and spoils the other, so that both input and output formats are shown to be
    // checked.
    au().inputFormat = formatWithChannels(2);
    au().outputFormat = formatWithChannels(6);
    EXPECT_EQ(auInit(self), kAudioUnitErr_FormatNotSupported);
    au().outputFormat = formatWithChannels(2);
    EXPECT_EQ(auInit(self), 0);
    EXPECT_TRUE(au().initialized);
}

// Lines follow the true rate down to 8 kHz; a slower stream is sized as 8 kHz.
TEST_F(ShellTest, InitializeSizesBuffersForTheRateFlooredAt8000) {
    struct Case {
        double rate;
        size_t history, preDelay, echo, firstComb, lastAllpass;
    };
    // At 44100 the lines hold 4 s, 0.3 s (13230) and 0.42 s (18522) of sound, the last two with 64
    // samples added. Comb and allpass lengths scale from 1557 and 579 and are cut to whole
    // samples: at 22050, 1557 / 2 = 778.5 becomes 778.
    const Case cases[] = {
        {44100.0, 4 * 44100, 13230 + 64, 18522 + 64, 1557, 579},
        {22050.0, 4 * 22050, 6615 + 64, 9261 + 64, 778, 289},
        {16000.0, 4 * 16000, 4800 + 64, 6720 + 64, 564, 210},
        {8000.0, 4 * 8000, 2400 + 64, 3360 + 64, 282, 105},
        {4000.0, 4 * 8000, 2400 + 64, 3360 + 64, 282, 105},
        {96000.0, 4 * 96000, 28800 + 64, 40320 + 64, 3389, 1260},
    };
    for (const Case &c : cases) {
        // The input format keeps its own rate, so the sizes are shown to follow the output rate.
        au().outputFormat = formatWithChannels(2, c.rate);
        ASSERT_EQ(auInit(self), 0);
        const EngineState &e = au().processor.engine;
        EXPECT_EQ(e.halfHistoryL.size(), c.history) << c.rate;
        EXPECT_EQ(e.preDelayL.size(), c.preDelay) << c.rate;
        EXPECT_EQ(e.delayR.size(), c.echo) << c.rate;
        EXPECT_EQ(e.combsL[0].buffer.size(), c.firstComb) << c.rate;
        EXPECT_EQ(e.allpassR2.buffer.size(), c.lastAllpass) << c.rate;
        // This size and the two below do not depend on the rate.
        EXPECT_EQ(e.scratchL.size(), 8192u);
        EXPECT_EQ(e.pitchRing.size(), 2048u);
        EXPECT_EQ(e.shiftBufferR.size(), 8192u);
    }
}

TEST_F(ShellTest, RenderChecksTheCall) {
    // One frame more than the default limit of 4096, to test both sides of that boundary.
    StereoBuffers buffers(4097);
    EXPECT_EQ(render(16, buffers.list()), kAudioUnitErr_Uninitialized);
    ASSERT_EQ(auInit(self), 0);
    // A marker showing that a render refused for its length does not touch the samples.
    buffers.storage[0][0] = 0.5f;
    EXPECT_EQ(render(4097, buffers.list()), kAudioUnitErr_TooManyFramesToProcess);
    EXPECT_EQ(buffers.storage[0][0], 0.5f);
    EXPECT_EQ(render(4096, buffers.list()), 0);
    EXPECT_EQ(render(16, nullptr), kAudioUnitErr_InvalidParameter);
    StereoBuffers mono(16, 1);
    EXPECT_EQ(render(16, mono.list()), kAudioUnitErr_InvalidParameter);
}

TEST_F(ShellTest, RenderTouchesOnlyTheFirstTwoBuffers) {
    ASSERT_EQ(auInit(self), 0);
    gDsp.bypass = true;
    StereoBuffers buffers(8, 3);
    // 2.0 is above full scale, so the first two buffers show that bypass still clamps to 1.0,
    // while the third must keep its 2.0.
    for (auto &channel : buffers.storage) std::fill(channel.begin(), channel.end(), 2.0f);
    ASSERT_EQ(render(8, buffers.list()), 0);
    EXPECT_EQ(buffers.storage[0][3], 1.0f);
    EXPECT_EQ(buffers.storage[1][3], 1.0f);
    EXPECT_EQ(buffers.storage[2][3], 2.0f);
    EXPECT_EQ(buffers.list()->mBuffers[2].mDataByteSize, 32u);
}

TEST_F(ShellTest, AbsentBuffersAreReplacedByScratch) {
    ASSERT_EQ(auInit(self), 0);
    gDsp.bypass = true;
    ConstantSource source;
    au().renderCallback = {&ConstantSource::render, &source};
    au().hasRenderCallback = true;
    StereoBuffers buffers(32);
    // With null data pointers, the unit has to supply the memory itself and hand it back through
    // the list.
    buffers.list()->mBuffers[0].mData = nullptr;
    buffers.list()->mBuffers[1].mData = nullptr;
    ASSERT_EQ(render(32, buffers.list()), 0);
    EXPECT_EQ(buffers.list()->mBuffers[0].mData, au().processor.engine.scratchL.data());
    EXPECT_EQ(buffers.list()->mBuffers[1].mData, au().processor.engine.scratchR.data());
    EXPECT_EQ(buffers.list()->mBuffers[0].mDataByteSize, 128u);
    // The callback writes through the list's pointers, so finding its 0.25 here proves that
    // scratch was put in place before the pull. The size above is 32 frames * 4 bytes = 128.
    EXPECT_EQ(au().processor.engine.scratchR[31], 0.25f);
}

TEST_F(ShellTest, ScratchGrowsWhenTheFrameLimitRisesAfterInitialize) {
    ASSERT_EQ(auInit(self), 0);
    // Initialize sized scratch to 8192, too short for the 10000 frames now allowed, so the render
    // has to enlarge it.
    au().maxFrames = 10000;
    StereoBuffers buffers(10000);
    buffers.list()->mBuffers[0].mData = nullptr;
    buffers.list()->mBuffers[1].mData = nullptr;
    ASSERT_EQ(render(10000, buffers.list()), 0);
    EXPECT_EQ(au().processor.engine.scratchL.size(), 10000u);
}

TEST_F(ShellTest, FailedPullReturnsItsStatusAndLeavesMetersAlone) {
    ASSERT_EQ(auInit(self), 0);
    gDsp.bypass = true;
    // A marker value: a failed pull must return before the meters are published and before the
    // history index moves.
    gDsp.peakDb = -12.5f;
    ConstantSource source;
    source.status = -1234;
    au().renderCallback = {&ConstantSource::render, &source};
    au().hasRenderCallback = true;
    StereoBuffers buffers(64);
    EXPECT_EQ(render(64, buffers.list()), -1234);
    EXPECT_EQ(source.calls, 1);
    EXPECT_EQ(gDsp.peakDb.load(), -12.5f);
    EXPECT_EQ(au().processor.engine.halfWriteIndex, 0);
}

TEST_F(ShellTest, PullsFromAnUpstreamUnitThroughItsRenderEntry) {
    AudioComponentPlugInInterface *upstream = OrvelinVarovAUFactory(nullptr);
    upstream->Open(upstream, upstream);
    // The upstream unit must be initialized as well, or its render would answer with the
    // uninitialized status.
    ASSERT_EQ(auInit(upstream), 0);
    ConstantSource source;
    source.value = 0.5f;
    recordOf(upstream)->renderCallback = {&ConstantSource::render, &source};
    recordOf(upstream)->hasRenderCallback = true;

    ASSERT_EQ(auInit(self), 0);
    // Covers both units, since they share the settings block; that lets 0.5 come through
    // unchanged.
    gDsp.bypass = true;
    const AudioUnitConnection connection{upstream, 0, 0};
    ASSERT_EQ(auSetProp(self, kAudioUnitProperty_MakeConnection, 1, 0, &connection, 16), 0);
    StereoBuffers buffers(16);
    ASSERT_EQ(render(16, buffers.list()), 0);
    EXPECT_EQ(source.calls, 1);
    EXPECT_EQ(buffers.storage[1][15], 0.5f);
    // The connection in self still names this unit, so it is closed after the last render.
    upstream->Close(upstream);
}

TEST_F(ShellTest, WithoutASourceTheBuffersAreProcessedAsTheyStand) {
    ASSERT_EQ(auInit(self), 0);
    gDsp.bypass = true;
    StereoBuffers buffers(4);
    buffers.storage[0] = {0.1f, 1.5f, -7.0f, 0.0f};
    // Assigning to the vector may move its storage, so the list is pointed at it again.
    buffers.list()->mBuffers[0].mData = buffers.storage[0].data();
    ASSERT_EQ(render(4, buffers.list()), 0);
    EXPECT_EQ(buffers.storage[0], (std::vector<float>{0.1f, 1.0f, -1.0f, 0.0f}));
}

TEST_F(ShellTest, ZeroFramesStillPublishesMeters) {
    ASSERT_EQ(auInit(self), 0);
    // Stale readings, so that the silent values below must have been written by the empty render:
    // -96 dB for peak and rms, correlation 1 and no gain reduction.
    gDsp.peakDb = -3.0f;
    gDsp.phaseCorr = 0.2f;
    StereoBuffers buffers(1);
    ASSERT_EQ(render(0, buffers.list()), 0);
    EXPECT_EQ(gDsp.peakDb.load(), -96.0f);
    EXPECT_EQ(gDsp.rmsDb.load(), -96.0f);
    EXPECT_EQ(gDsp.phaseCorr.load(), 1.0f);
    EXPECT_EQ(gDsp.grDb.load(), 0.0f);
}

TEST_F(ShellTest, ResetClearsTailsButKeepsPositions) {
    ASSERT_EQ(auInit(self), 0);
    EngineState &e = au().processor.engine;
    // Marks both kinds of state. Reset must clear the sound in the lines, the comb store and the
    // compressor envelope, and return the ratio to 1. Indices, shift phase, period estimate,
    // high-pass memory and scratch must survive.
    e.delayL[10] = 0.5f;
    e.combsR[2].buffer[3] = 0.5f;
    e.combsR[2].store = 0.3f;
    e.combsR[2].index = 17;
    e.shiftPhase = 0.375;
    e.periodEstimate = 222.0f;
    e.targetRatio = 1.5f;
    e.compEnvelope = 0.8f;
    e.delayIndex = 99;
    e.hpPrevOut = {0.1f, 0.2f};
    e.scratchL[0] = 0.7f;
    EXPECT_EQ(auReset(self, 5, 5), 0);
    EXPECT_EQ(e.delayL[10], 0.0f);
    EXPECT_EQ(e.combsR[2].buffer[3], 0.0f);
    EXPECT_EQ(e.combsR[2].store, 0.0f);
    EXPECT_EQ(e.combsR[2].index, 17);
    EXPECT_EQ(e.shiftPhase, 0.375);
    EXPECT_EQ(e.periodEstimate, 222.0f);
    EXPECT_EQ(e.targetRatio, 1.0f);
    EXPECT_EQ(e.compEnvelope, 0.0f);
    EXPECT_EQ(e.delayIndex, 99);
    EXPECT_EQ(e.hpPrevOut.r, 0.2f);
    EXPECT_EQ(e.scratchL[0], 0.7f);
}

TEST_F(ShellTest, ResetOfAnUninitializedInstanceIsHarmless) { EXPECT_EQ(auReset(self, 0, 0), 0); }

// MIDI through the unit's MIDI call: each message lands in the next render
// at its offset and steers the tuner; what is no channel message is ignored
// or refused.
TEST_F(ShellTest, TheMidiCallSteersTheTunerFromTheNextRender) {
    restoreRack({RackKind::Tune});
    ASSERT_EQ(auInit(self), 0);
    // Fetched through the lookup, the way a host gets it, so the table entry is tested along with
    // the function.
    auto midi = reinterpret_cast<MusicDeviceMIDIEventProc>(self->Lookup(kMusicDeviceMIDIEventSelect));
    ASSERT_NE(midi, nullptr);

    struct Case {
        const char *name;
        uint32_t status, data1, data2;
        OSStatus result;
        uint32_t queued;
    };
    const Case cases[] = {
        {"a note on", 0x90, 59, 100, 0, 1},
        {"a system message is ignored", 0xf8, 0, 0, 0, 0},
        {"a data byte above 127", 0x90, 128, 100, kAudio_ParamError, 0},
        {"no status byte", 0x40, 1, 1, kAudio_ParamError, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Counted as a difference because no render runs between the cases: the first note stays
        // queued while the others must add nothing.
        const uint32_t before = au().processor.notesInCount;
        EXPECT_EQ(midi(self, c.status, c.data1, c.data2, 100), c.result);
        EXPECT_EQ(au().processor.notesInCount - before, c.queued);
    }
    EXPECT_EQ(au().processor.notesIn[0].frame, 100u);

    // A3 sung 20 cents sharp aims at B3 while it is held, at A3 once let go.
    const double hz = 220.0 * std::exp2(0.2 / 12.0);
    double position = 0.0;
    // 60 blocks of 512 frames are 30720 samples, about 0.7 s. The position carries over between
    // blocks and calls, so the tone stays continuous.
    const auto sing = [&](int blocks) {
        for (int b = 0; b < blocks; ++b) {
            StereoBuffers buffers(512);
            for (uint32_t i = 0; i < 512; ++i) {
                buffers.storage[0][i] = buffers.storage[1][i] =
                    static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * hz * position++ / 44100.0));
            }
            ASSERT_EQ(render(512, buffers.list()), 0);
        }
    };
    sing(60);
    EXPECT_EQ(au().processor.notesInCount, 0u);
    EXPECT_EQ(gDsp.targetMidi.load(), 59);
    EXPECT_TRUE(gDsp.targetFromMidi.load());
    // Offset 511 is the last frame of the next block, so the release takes effect at the end of
    // the first block sung below.
    EXPECT_EQ(midi(self, 0x80, 59, 0, 511), 0);
    sing(60);
    EXPECT_EQ(gDsp.targetMidi.load(), 57);
    EXPECT_FALSE(gDsp.targetFromMidi.load());
}
