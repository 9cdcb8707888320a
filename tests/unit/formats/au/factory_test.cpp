/*
 * Checks what a host meets first: the table that maps selectors to entry functions, then the state
 * that the factory and Open leave behind. The fixture's instance is read straight from its record,
 * while the rack lives in globals shared by all instances. That sharing is why a second instance
 * must leave the rack as it finds it.
 */
#include "tests/unit/formats/au/shell_fixture.h"

TEST(Lookup, ServesTheSelectorTableAndNothingElse) {
    for (int16_t selector : std::initializer_list<int16_t>{0, 8, 12, 13, 15, 16, 19, -1, 100}) {
        EXPECT_EQ(auLookup(selector), nullptr) << "selector " << selector;
    }
    EXPECT_EQ(auLookup(kAudioUnitRenderSelect), reinterpret_cast<AudioComponentMethod>(&auRender));
    EXPECT_EQ(auLookup(kAudioUnitInitializeSelect), reinterpret_cast<AudioComponentMethod>(&auInit));
    EXPECT_EQ(auLookup(kAudioUnitRemovePropertyListenerWithUserDataSelect),
              reinterpret_cast<AudioComponentMethod>(&auRemoveListenerUser));
    // Of selectors 1 to 18, the five listed above (8, 12, 13, 15 and 16) give null, so 18 - 5 = 13
    // must answer. The MIDI selector lies beyond 18 and is checked on its own.
    int served = 0;
    for (int16_t selector = 1; selector <= 18; ++selector) served += auLookup(selector) != nullptr;
    EXPECT_EQ(served, 13);
    EXPECT_EQ(auLookup(kMusicDeviceMIDIEventSelect), reinterpret_cast<AudioComponentMethod>(&auMidiEvent));
}

TEST(Close, NullRecordReturnsZero) { EXPECT_EQ(auClose(nullptr), 0); }

TEST_F(ShellTest, FactoryLeavesDefaultsAndOpenRemembersTheInstance) {
    EXPECT_EQ(au().componentInstance, self);
    EXPECT_EQ(au().maxFrames, 4096u);
    EXPECT_FALSE(au().initialized);
    EXPECT_FALSE(au().hasRenderCallback);
    EXPECT_FALSE(au().hasConnection);
    for (const AudioStreamBasicDescription &format : {au().inputFormat, au().outputFormat}) {
        EXPECT_EQ(format.mSampleRate, 44100.0);
        EXPECT_EQ(format.mFormatID, kAudioFormatLinearPCM);
        // 41 is 1 + 8 + 32: float, packed and non-interleaved. Each buffer therefore holds one
        // channel, and a frame is 4 bytes even with two channels.
        EXPECT_EQ(format.mFormatFlags, 41u);
        EXPECT_EQ(format.mChannelsPerFrame, 2u);
        EXPECT_EQ(format.mBitsPerChannel, 32u);
        EXPECT_EQ(format.mBytesPerFrame, 4u);
    }
    EXPECT_EQ(au().processor.engine.periodEstimate, 340.0f);
    EXPECT_EQ(au().processor.engine.targetRatio, 1.0f);
}

TEST_F(ShellTest, SecondInstanceKeepsARackThePageChanged) {
    EXPECT_EQ(gRackSlots[0].kind.load(), static_cast<int32_t>(RackKind::Tune));
    // The rack must differ from the default before the second Open, or a reseeding Open would go
    // unnoticed.
    restoreRack({RackKind::Mix});
    AudioComponentPlugInInterface *second = OrvelinVarovAUFactory(nullptr);
    second->Open(second, second);
    EXPECT_EQ(gRackCount.load(), 1);
    EXPECT_EQ(gRackSlots[0].kind.load(), static_cast<int32_t>(RackKind::Mix));
    second->Close(second);
}

TEST_F(ShellTest, UninitializeStopsRenderAndInitializeRestartsIt) {
    StereoBuffers buffers(64);
    ASSERT_EQ(auInit(self), 0);
    EXPECT_EQ(render(64, buffers.list()), 0);
    EXPECT_EQ(auUninit(self), 0);
    EXPECT_EQ(render(64, buffers.list()), kAudioUnitErr_Uninitialized);
    EXPECT_EQ(auInit(self), 0);
    EXPECT_EQ(render(64, buffers.list()), 0);
}
