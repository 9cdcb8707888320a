/*
 * Exercises the property calls of the unit: asking for size and writability, reading, writing, and
 * the listeners that some writes wake. The tests call the entry functions on the fixture's
 * instance, then read the value back or look into its record. Out variables often start at a value
 * the call must change, or must leave alone when it refuses. Reads that return host values pass
 * ownership to the caller, which the tests prove by comparing the count of live values before and
 * after. Listeners are plain function pointers, so they report through their user pointer or
 * through static variables.
 */
#include "formats/au/host_value_make.h"
#include "tests/unit/formats/au/shell_fixture.h"

namespace {

// One question to auGetPropInfo (prop, scope, element) and the full answer expected. Refused rows
// expect size 0 and not writable.
struct InfoCase {
    AudioUnitPropertyID prop;
    AudioUnitScope scope;
    AudioUnitElement element;
    OSStatus status;
    uint32_t size;
    bool writable;
};

}  // namespace

TEST_F(ShellTest, PropertyInfoFollowsTheTable) {
    // Scope and element are not checked alike for every property: the stream format refuses
    // element 1, while latency accepts element 5 and the parameter list accepts scope 7. The
    // render callback is refused here although auSetProp accepts it.
    const InfoCase cases[] = {
        {kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, 0, 8, true},
        {kAudioUnitProperty_ClassInfo, kAudioUnitScope_Input, 0, kAudioUnitErr_InvalidScope, 0, false},
        {kAudioUnitProperty_ParameterList, 7, 0, 0, 0, false},
        {kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, 0, 40, true},
        {kAudioUnitProperty_StreamFormat, kAudioUnitScope_Global, 0, kAudioUnitErr_InvalidScope, 0, false},
        {kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 1, kAudioUnitErr_InvalidElement, 0, false},
        {kAudioUnitProperty_ElementCount, 4, 0, 0, 4, false},
        {kAudioUnitProperty_Latency, kAudioUnitScope_Global, 5, 0, 8, false},
        {kAudioUnitProperty_SupportedNumChannels, kAudioUnitScope_Global, 0, 0, 4, false},
        {kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, 0, 4, true},
        {kAudioUnitProperty_TailTime, kAudioUnitScope_Output, 0, kAudioUnitErr_InvalidScope, 0, false},
        {kAudioUnitProperty_CocoaUI, kAudioUnitScope_Global, 0, 0, 16, false},
        {kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, 0, 16, true},
        {21, kAudioUnitScope_Global, 0, kAudioUnitErr_InvalidProperty, 0, false},
        {50, kAudioUnitScope_Global, 0, kAudioUnitErr_InvalidProperty, 0, false},
        {kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, kAudioUnitErr_InvalidProperty, 0, false},
    };
    for (const InfoCase &c : cases) {
        uint32_t size = 0;
        // Starts at 1 so that a read-only or refused answer has to clear it; a call that left it
        // alone would fail the check.
        uint8_t writable = 1;
        EXPECT_EQ(auGetPropInfo(self, c.prop, c.scope, c.element, &size, &writable), c.status)
            << "property " << c.prop << " scope " << c.scope;
        EXPECT_EQ(size, c.size) << "property " << c.prop;
        EXPECT_EQ(writable != 0, c.writable) << "property " << c.prop;
    }
    // Both out pointers may be null when the caller wants just the status.
    EXPECT_EQ(auGetPropInfo(self, kAudioUnitProperty_Latency, 0, 0, nullptr, nullptr), 0);
}

TEST_F(ShellTest, GetPropertyValues) {
    uint32_t size = 4;
    // 99 is neither expected answer, so reading 1 proves the call wrote the count. Scope 4 then
    // has to overwrite that 1 with 0.
    uint32_t count = 99;
    ASSERT_EQ(auGetProp(self, kAudioUnitProperty_ElementCount, 0, 0, &count, &size), 0);
    EXPECT_EQ(count, 1u);
    ASSERT_EQ(auGetProp(self, kAudioUnitProperty_ElementCount, 4, 0, &count, &size), 0);
    EXPECT_EQ(count, 0u);

    double seconds = 1.0;
    size = 8;
    ASSERT_EQ(auGetProp(self, kAudioUnitProperty_TailTime, 0, 0, &seconds, &size), 0);
    EXPECT_EQ(seconds, 0.0);

    AUChannelInfo channels{};
    // The channel info is two 16-bit integers, hence 4 bytes.
    size = 4;
    ASSERT_EQ(auGetProp(self, kAudioUnitProperty_SupportedNumChannels, 0, 0, &channels, &size), 0);
    EXPECT_EQ(channels.inChannels, 2);
    EXPECT_EQ(channels.outChannels, 2);

    // The reading call does not test the element.
    AudioStreamBasicDescription format{};
    size = 40;
    // auGetPropInfo refuses element 1 for this same property, so the two calls must not be made to
    // share one element check.
    ASSERT_EQ(auGetProp(self, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 3, &format,
                        &size),
              0);
    EXPECT_EQ(format.mChannelsPerFrame, 2u);
    EXPECT_EQ(size, 40u);
    EXPECT_EQ(auGetProp(self, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Global, 0, &format,
                        &size),
              kAudioUnitErr_InvalidScope);
}

TEST_F(ShellTest, GetPropertyRefusesMissingOrSmallBuffers) {
    uint32_t frames = 7;
    // Two bytes cannot hold the 4-byte frame limit. The call must refuse and leave the 7 in place,
    // without writing part of the value.
    uint32_t size = 2;
    EXPECT_EQ(auGetProp(self, kAudioUnitProperty_MaximumFramesPerSlice, 0, 0, &frames, &size),
              kAudio_ParamError);
    EXPECT_EQ(frames, 7u);
    size = 4;
    EXPECT_EQ(auGetProp(self, kAudioUnitProperty_MaximumFramesPerSlice, 0, 0, nullptr, &size),
              kAudio_ParamError);
    EXPECT_EQ(auGetProp(self, kAudioUnitProperty_MaximumFramesPerSlice, 0, 0, &frames, nullptr),
              kAudio_ParamError);
    // The parameter list has no bytes to deliver, so here a null buffer with size 0 succeeds,
    // unlike the null buffer above.
    size = 0;
    EXPECT_EQ(auGetProp(self, kAudioUnitProperty_ParameterList, 0, 0, nullptr, &size), 0);
}

TEST_F(ShellTest, ClassInfoIsANewDictionaryTheCallerOwns) {
    // Taken before the read, so a value left alive by the dictionary or its entries shows up as a
    // difference at the end.
    const int64_t before = liveHostValueCount();
    HostValueRef info = nullptr;
    uint32_t size = 8;
    ASSERT_EQ(auGetProp(self, kAudioUnitProperty_ClassInfo, 0, 0, &info, &size), 0);
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->kind, static_cast<uint32_t>(HostValueKindDictionary));
    // The five entries are type, subtype, manufacturer, version and name.
    EXPECT_EQ(reinterpret_cast<HostDictionaryRef>(info)->count, 5u);
    // Gives -1 when the key is absent or does not hold a number. Version is expected to be 0, so a
    // missing version cannot pass as a correct one.
    const auto number = [&](const char *key) {
        const HostValue *value = HostDictionaryGet(info, key);
        return value != nullptr && value->kind == HostValueKindNumber
                   ? reinterpret_cast<const HostNumber *>(value)->value
                   : -1;
    };
    EXPECT_EQ(number("type"), 0x61756678);          // aufx
    EXPECT_EQ(number("subtype"), 0x4F766472);       // Ovdr
    EXPECT_EQ(number("manufacturer"), 0x4F72766C);  // Orvl
    EXPECT_EQ(number("version"), 0);
    // The lookup lends its result: name is not released here, and the live count still returns to
    // its start once info is released. The text must therefore be compared before that release.
    const HostValue *name = HostDictionaryGet(info, "name");
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(reinterpret_cast<HostStringRef>(name)->utf8, "Default");
    HostValueRelease(info);
    EXPECT_EQ(liveHostValueCount(), before);
}

TEST_F(ShellTest, ViewInfoAndPresetAreRetainedForTheCaller) {
    const int64_t before = liveHostValueCount();
    AudioUnitCocoaViewInfo info{};
    // Serves both reads below: each structure takes 16 bytes with 8-byte pointers, the preset
    // being a 4-byte number, 4 bytes of padding and a pointer.
    uint32_t size = 16;
    ASSERT_EQ(auGetProp(self, kAudioUnitProperty_CocoaUI, 0, 0, &info, &size), 0);
    // A test executable is not a bundle: the location is absent, the class is named.
    EXPECT_EQ(info.mCocoaAUViewBundleLocation, nullptr);
    ASSERT_NE(info.mCocoaAUViewClass[0], nullptr);
    EXPECT_STREQ(info.mCocoaAUViewClass[0]->utf8, "OrvelinVarovAUCocoaView");
    // The class name belongs to the caller, as does the preset name further down. Dropping either
    // release would leave the live count above its start.
    HostValueRelease(info.mCocoaAUViewClass[0]);

    AUPreset preset{};
    ASSERT_EQ(auGetProp(self, kAudioUnitProperty_PresentPreset, 0, 0, &preset, &size), 0);
    EXPECT_EQ(preset.presetNumber, 0);
    EXPECT_STREQ(preset.presetName->utf8, "Default");
    HostValueRelease(preset.presetName);
    EXPECT_EQ(liveHostValueCount(), before);
}

TEST_F(ShellTest, StreamFormatChangesAreCheckedButNotNotified) {
    // Must still be 0 at the end, after one accepted change and four refused ones.
    int calls = 0;
    auAddListener(self, kAudioUnitProperty_StreamFormat,
                  [](void *count, AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement) {
                      ++*static_cast<int *>(count);
                  },
                  &calls);
    AudioStreamBasicDescription format = defaultStreamFormat();
    format.mSampleRate = 96000.0;
    // Input and output formats are stored apart, so a write to the output scope must not move the
    // input rate.
    EXPECT_EQ(auSetProp(self, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &format, 40), 0);
    EXPECT_EQ(au().outputFormat.mSampleRate, 96000.0);
    EXPECT_EQ(au().inputFormat.mSampleRate, 44100.0);

    // One write that must fail. The rows vary the channel count, format id, scope and size, one at
    // a time.
    struct Refused {
        uint32_t channels;
        AudioFormatID id;
        AudioUnitScope scope;
        uint32_t size;
        OSStatus status;
    };
    const Refused refused[] = {
        {1, kAudioFormatLinearPCM, kAudioUnitScope_Input, 40, kAudioUnitErr_FormatNotSupported},
        {2, AU_FOUR_CC('a', 'a', 'c', ' '), kAudioUnitScope_Input, 40, kAudioUnitErr_FormatNotSupported},
        {2, kAudioFormatLinearPCM, kAudioUnitScope_Global, 40, kAudioUnitErr_InvalidScope},
        {2, kAudioFormatLinearPCM, kAudioUnitScope_Input, 36, kAudioUnitErr_InvalidProperty},
    };
    for (const Refused &r : refused) {
        AudioStreamBasicDescription bad = defaultStreamFormat();
        bad.mChannelsPerFrame = r.channels;
        bad.mFormatID = r.id;
        // 8000 differs from both stored rates, 44100 and 96000, so a refused format that was
        // stored anyway would be seen on either side.
        bad.mSampleRate = 8000.0;
        EXPECT_EQ(auSetProp(self, kAudioUnitProperty_StreamFormat, r.scope, 0, &bad, r.size), r.status);
        EXPECT_EQ(au().inputFormat.mSampleRate, 44100.0);
        EXPECT_EQ(au().outputFormat.mSampleRate, 96000.0);
    }
    EXPECT_EQ(calls, 0);
}

TEST_F(ShellTest, MaximumFramesNotifiesListenersInOrder) {
    // Static because a lambda that captures cannot become the plain function pointer a listener
    // needs. It is cleared on entry so that a repeated run starts empty.
    static std::vector<std::pair<int, AudioUnitScope>> heard;
    heard.clear();
    const auto first = [](void *tag, AudioUnit, AudioUnitPropertyID, AudioUnitScope scope,
                          AudioUnitElement) { heard.emplace_back(*static_cast<int *>(tag), scope); };
    const auto second = [](void *, AudioUnit unit, AudioUnitPropertyID prop, AudioUnitScope,
                           AudioUnitElement element) {
        // Packs property and element into one number: property 14 with element 3 gives 14 * 100 +
        // 3 = 1403. The second field is 1 when the listener was handed a unit.
        heard.emplace_back(static_cast<int>(prop * 100 + element), unit != nullptr ? 1 : 0);
    };
    int a = 1;
    int b = 2;
    auAddListener(self, kAudioUnitProperty_MaximumFramesPerSlice, first, &a);
    auAddListener(self, kAudioUnitProperty_MaximumFramesPerSlice, second, nullptr);
    auAddListener(self, kAudioUnitProperty_MaximumFramesPerSlice, first, &b);
    // A null listener must be tolerated when the property changes, and the listener on the next
    // line must stay silent because it watches another property.
    auAddListener(self, kAudioUnitProperty_MaximumFramesPerSlice, nullptr, nullptr);
    auAddListener(self, kAudioUnitProperty_PresentPreset, first, &b);

    const uint32_t frames = 512;
    // Scope 2 and element 3 do not restrict the write. They are passed on to the listeners, and
    // the value is read back below through scope 0.
    ASSERT_EQ(auSetProp(self, kAudioUnitProperty_MaximumFramesPerSlice, 2, 3, &frames, 4), 0);
    const std::vector<std::pair<int, AudioUnitScope>> expected{{1, 2}, {1403, 1}, {2, 2}};
    EXPECT_EQ(heard, expected);
    uint32_t read = 0;
    uint32_t size = 4;
    ASSERT_EQ(auGetProp(self, kAudioUnitProperty_MaximumFramesPerSlice, 0, 0, &read, &size), 0);
    EXPECT_EQ(read, 512u);
}

TEST_F(ShellTest, RemovingListeners) {
    static int calls = 0;
    calls = 0;
    const auto count = [](void *, AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement) {
        ++calls;
    };
    const auto other = [](void *, AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement) {
        // Adding 100 lets one total tell both listeners apart: 103 means three calls of count and
        // one of other.
        calls += 100;
    };
    int a = 0;
    int b = 0;
    const uint32_t frames = 256;
    // Writes the same 256 each time, so the totals also rely on listeners being called when the
    // value has not changed.
    const auto change = [&] {
        calls = 0;
        auSetProp(self, kAudioUnitProperty_MaximumFramesPerSlice, 0, 0, &frames, 4);
        return calls;
    };
    auAddListener(self, kAudioUnitProperty_MaximumFramesPerSlice, count, &a);
    auAddListener(self, kAudioUnitProperty_MaximumFramesPerSlice, count, &a);
    auAddListener(self, kAudioUnitProperty_MaximumFramesPerSlice, count, &b);
    auAddListener(self, kAudioUnitProperty_MaximumFramesPerSlice, other, &a);
    EXPECT_EQ(change(), 103);
    // One call removes both registrations made with the same function and user pointer, so 103
    // drops by two to 101. The one with &b stays.
    EXPECT_EQ(auRemoveListenerUser(self, kAudioUnitProperty_MaximumFramesPerSlice, count, &a), 0);
    EXPECT_EQ(change(), 101);
    // This form ignores the user pointer, so it also takes out the registration with &b and leaves
    // 100.
    EXPECT_EQ(auRemoveListener(self, kAudioUnitProperty_MaximumFramesPerSlice, count), 0);
    EXPECT_EQ(change(), 100);
    // Removing a listener from a property it was not registered for succeeds and changes nothing.
    EXPECT_EQ(auRemoveListener(self, kAudioUnitProperty_ClassInfo, other), 0);
    EXPECT_EQ(change(), 100);
}

TEST_F(ShellTest, InputSourcesReplaceEachOther) {
    // A structure with a null function is accepted but does not count as a source, so neither flag
    // may be set.
    const AURenderCallbackStruct none{nullptr, nullptr};
    EXPECT_EQ(auSetProp(self, kAudioUnitProperty_SetRenderCallback, 1, 0, &none, 16), 0);
    EXPECT_FALSE(au().hasRenderCallback);
    EXPECT_FALSE(au().hasConnection);

    const AURenderCallbackStruct callback{
        [](void *, AudioUnitRenderActionFlags *, const AudioTimeStamp *, uint32_t, uint32_t,
           AudioBufferList *) -> OSStatus { return 0; },
        nullptr};
    EXPECT_EQ(auSetProp(self, kAudioUnitProperty_SetRenderCallback, 1, 0, &callback, 16), 0);
    EXPECT_TRUE(au().hasRenderCallback);

    // Connecting the unit to itself is enough to test the flags, because nothing is rendered here.
    // Such a connection must not be pulled.
    const AudioUnitConnection connection{self, 0, 0};
    EXPECT_EQ(auSetProp(self, kAudioUnitProperty_MakeConnection, 1, 0, &connection, 16), 0);
    EXPECT_TRUE(au().hasConnection);
    EXPECT_FALSE(au().hasRenderCallback);
    // A wrong size gives the invalid-property status, while a null pointer with the right size
    // gives the parameter error.
    EXPECT_EQ(auSetProp(self, kAudioUnitProperty_MakeConnection, 1, 0, &connection, 8),
              kAudioUnitErr_InvalidProperty);
    EXPECT_EQ(auSetProp(self, kAudioUnitProperty_MakeConnection, 1, 0, nullptr, 16), kAudio_ParamError);
}

TEST_F(ShellTest, ClassInfoAndPresetRestoreOnlyNotify) {
    static std::vector<AudioUnitPropertyID> heard;
    heard.clear();
    const auto record = [](void *, AudioUnit, AudioUnitPropertyID prop, AudioUnitScope,
                           AudioUnitElement) { heard.push_back(prop); };
    auAddListener(self, kAudioUnitProperty_ClassInfo, record, nullptr);
    auAddListener(self, kAudioUnitProperty_PresentPreset, record, nullptr);
    const char junk[3] = {1, 2, 3};
    // Three junk bytes with scope 9 and element 9 are accepted, so neither the size, the scope nor
    // the element is checked for this property.
    EXPECT_EQ(auSetProp(self, kAudioUnitProperty_ClassInfo, 9, 9, junk, 3), 0);
    EXPECT_EQ(auSetProp(self, kAudioUnitProperty_PresentPreset, 0, 0, nullptr, 0), 0);
    EXPECT_EQ(auSetProp(self, kAudioUnitProperty_Latency, 0, 0, junk, 8), kAudioUnitErr_InvalidProperty);
    // 0 is the class info and 36 the present preset, in the order of the writes.
    EXPECT_EQ(heard, (std::vector<AudioUnitPropertyID>{0, 36}));
    EXPECT_EQ(au().maxFrames, 4096u);
}

TEST_F(ShellTest, ParametersAreNotPublished) {
    AudioUnitParameterValue value = 3.0f;
    // A refused read must leave the caller's value at 3.
    EXPECT_EQ(auGetParam(self, 0, 0, 0, &value), kAudioUnitErr_InvalidParameter);
    EXPECT_EQ(value, 3.0f);
    EXPECT_EQ(auSetParam(self, 7, 0, 0, 1.0f, 0), kAudioUnitErr_InvalidParameter);
    EXPECT_EQ(auScheduleParams(self, nullptr, 0), 0);
    const AudioUnitParameterEvent event{};
    // Scheduling reports success with or without an event, unlike auSetParam, which refuses.
    EXPECT_EQ(auScheduleParams(self, &event, 1), 0);
}
