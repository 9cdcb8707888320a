// A host's view of the component: the built bundle is loaded with dlopen, the
// factory is found by the name its Info.plist gives, and instances are driven
// only through Open, Lookup and the selectors.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "tools/unit_loader/bundle_loader.h"
#include "tools/unit_loader/hosted_unit.h"
#include "formats/au/orvelin_entries.h"

namespace {

// The bundle is loaded once for the suite and kept in static members, as SetUpTestSuite runs
// before any fixture object exists. The two entry points found there let tests post page messages
// and read meters without going through a unit.
class AbiTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        loaded = loadBundle(ORVELIN_TEST_BUNDLE, bundle, error);
        ASSERT_TRUE(loaded) << error;
        // The cast is unchecked, so the symbol's real signature must match the type declared in
        // orvelin_entries.h.
        post = reinterpret_cast<OrvelinVarovPostPageMessageProc>(
            bundleSymbol(bundle, ORVELIN_POST_PAGE_MESSAGE_ENTRY));
        readMeters = reinterpret_cast<OrvelinVarovReadMetersProc>(
            bundleSymbol(bundle, ORVELIN_READ_METERS_ENTRY));
    }
    void SetUp() override {
        ASSERT_TRUE(loaded);
        ASSERT_NE(post, nullptr);
        ASSERT_NE(readMeters, nullptr);
        // Posted settings outlive a single test, so bypass and the rack are put back to a known
        // start before each one.
        ASSERT_EQ(post("dspParam", R"({"bypass": false})"), 0);
        ASSERT_EQ(post("dspRack", R"([{"name":"TUNE"},{"name":"COMP"},{"name":"REVERB"}])"), 0);
    }

    OrvelinVarovMeters meters() {
        OrvelinVarovMeters m{};
        // EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a
        // value. The struct starts zeroed, and its size is passed along for the entry point.
        EXPECT_EQ(readMeters(&m, sizeof m), 0);
        return m;
    }

    static inline LoadedBundle bundle;
    static inline bool loaded = false;
    static inline OrvelinVarovPostPageMessageProc post = nullptr;
    static inline OrvelinVarovReadMetersProc readMeters = nullptr;
};

// Plays a sine on both channels, the right one optionally inverted.
struct SineSource {
    double hz = 1000.0;
    double rate = 48000.0;
    float rightSign = 1.0f;
    // Counts frames across calls, so consecutive blocks continue the sine without a jump in phase.
    uint64_t position = 0;
    int calls = 0;
    // Static because the host interface takes a plain function pointer; the instance comes back
    // through refCon. It needs two buffers with non-null data and room for the requested frames.
    static OSStatus render(void *refCon, AudioUnitRenderActionFlags *, const AudioTimeStamp *,
                           uint32_t, uint32_t frames, AudioBufferList *list) {
        auto *s = static_cast<SineSource *>(refCon);
        ++s->calls;
        auto *l = static_cast<float *>(list->mBuffers[0].mData);
        auto *r = static_cast<float *>(list->mBuffers[1].mData);
        for (uint32_t i = 0; i < frames; ++i, ++s->position) {
            // The phase is computed from the absolute position instead of being summed up, so a
            // test can reproduce each sample bit for bit.
            const auto v = static_cast<float>(
                std::sin(2.0 * std::numbers::pi * s->hz * static_cast<double>(s->position) / s->rate));
            l[i] = v;
            r[i] = s->rightSign * v;
        }
        return 0;
    }
};

// Owns two mono float channels and a buffer list pointing into them. The list holds raw pointers,
// so the vectors must not be resized, and a copy would still point at the original's samples.
struct Buffers {
    explicit Buffers(uint32_t frames) : left(frames), right(frames) {
        list.count = 2;
        list.buffers[0] = {1, 4 * frames, left.data()};
        list.buffers[1] = {1, 4 * frames, right.data()};
    }
    AudioBufferList *get() { return reinterpret_cast<AudioBufferList *>(&list); }
    std::vector<float> left, right;
    struct {
        uint32_t count;
        AudioBuffer buffers[2];
    } list{};
};

}  // namespace

TEST_F(AbiTest, InfoPlistDescribesTheComponent) {
    EXPECT_EQ(bundle.factoryName, "OrvelinVarovAUFactory");
    EXPECT_EQ(bundle.description.componentType, AU_FOUR_CC('a', 'u', 'f', 'x'));
    EXPECT_EQ(bundle.description.componentSubType, AU_FOUR_CC('O', 'v', 'd', 'r'));
    EXPECT_EQ(bundle.description.componentManufacturer, AU_FOUR_CC('O', 'r', 'v', 'l'));
    // These lookups must fail: finding either name would mean the bundle exports its internals.
    EXPECT_EQ(bundleSymbol(bundle, "auRender"), nullptr) << "internal symbols must stay hidden";
    EXPECT_EQ(bundleSymbol(bundle, "gDsp"), nullptr);
}

TEST_F(AbiTest, FormatsFrameLimitAndListeners) {
    HostedUnit unit(bundle);
    EXPECT_EQ(unit.lookup(15), nullptr);
    EXPECT_EQ(unit.lookup(19), nullptr);

    // A static can be used in the listener without a capture, which keeps the lambda convertible
    // to a plain function pointer. It is zeroed again because it keeps its value if the test is
    // repeated in one process.
    static int heard = 0;
    heard = 0;
    auto add = reinterpret_cast<AudioUnitAddPropertyListenerProc>(
        unit.lookup(kAudioUnitAddPropertyListenerSelect));
    ASSERT_NE(add, nullptr);
    ASSERT_EQ(add(unit.unit(), kAudioUnitProperty_MaximumFramesPerSlice,
                  [](void *, AudioUnit who, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement) {
                      // A null unit adds 100, so heard == 1 proves both a single call and a valid
                      // unit.
                      heard += who != nullptr ? 1 : 100;
                  },
                  nullptr),
              0);
    ASSERT_EQ(unit.setMaximumFrames(1024), 0);
    EXPECT_EQ(heard, 1);
    uint32_t frames = 0;
    uint32_t size = sizeof frames;
    ASSERT_EQ(unit.getProperty(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0,
                               &frames, &size),
              0);
    EXPECT_EQ(frames, 1024u);

    // One channel is refused; the default channel count is accepted and read back as 2 below.
    EXPECT_EQ(unit.setStreamFormat(48000.0, 1), kAudioUnitErr_FormatNotSupported);
    ASSERT_EQ(unit.setStreamFormat(48000.0), 0);
    AudioStreamBasicDescription format{};
    size = sizeof format;
    ASSERT_EQ(unit.getProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &format,
                               &size),
              0);
    EXPECT_EQ(format.mSampleRate, 48000.0);
    EXPECT_EQ(format.mChannelsPerFrame, 2u);
}

TEST_F(AbiTest, ViewFactoryNamesTheBundleAndTheClass) {
    HostedUnit unit(bundle);
    AudioUnitCocoaViewInfo info{};
    uint32_t size = sizeof info;
    ASSERT_EQ(unit.getProperty(kAudioUnitProperty_CocoaUI, kAudioUnitScope_Global, 0, &info, &size), 0);
    ASSERT_NE(info.mCocoaAUViewBundleLocation, nullptr);
    char real[4096];
    // The view info holds a resolved path, so the macro's path is resolved before the comparison.
    ASSERT_NE(realpath(ORVELIN_TEST_BUNDLE, real), nullptr);
    EXPECT_STREQ(info.mCocoaAUViewBundleLocation->path, real);
    EXPECT_STREQ(info.mCocoaAUViewClass[0]->utf8, "OrvelinVarovAUCocoaView");
    // The caller owns the values handed out by the property and must release them.
    HostValueRelease(info.mCocoaAUViewBundleLocation);
    HostValueRelease(info.mCocoaAUViewClass[0]);

    HostValueRef classInfo = nullptr;
    size = sizeof classInfo;
    ASSERT_EQ(unit.getProperty(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &classInfo, &size), 0);
    // The entry belongs to the dictionary and is not released itself, so its value is read before
    // classInfo goes.
    const HostValue *subtype = HostDictionaryGet(classInfo, "subtype");
    ASSERT_NE(subtype, nullptr);
    EXPECT_EQ(reinterpret_cast<const HostNumber *>(subtype)->value, AU_FOUR_CC('O', 'v', 'd', 'r'));
    HostValueRelease(classInfo);
}

TEST_F(AbiTest, RenderThroughACallbackWithHostAndScratchBuffers) {
    HostedUnit unit(bundle);
    ASSERT_EQ(unit.setStreamFormat(48000.0), 0);
    ASSERT_EQ(unit.setMaximumFrames(512), 0);
    SineSource source;
    ASSERT_EQ(unit.setRenderCallback(&SineSource::render, &source), 0);
    Buffers buffers(512);
    AudioUnitRenderActionFlags flags = 0;
    AudioTimeStamp stamp{};
    // Both refused renders, before initialize and one frame over the limit of 512, must fail
    // before pulling input, so the source still counts no calls.
    EXPECT_EQ(unit.render(&flags, &stamp, 0, 512, buffers.get()), kAudioUnitErr_Uninitialized);
    ASSERT_EQ(unit.initialize(), 0);
    EXPECT_EQ(unit.render(&flags, &stamp, 0, 513, buffers.get()), kAudioUnitErr_TooManyFramesToProcess);
    EXPECT_EQ(source.calls, 0);
    ASSERT_EQ(unit.render(&flags, &stamp, 0, 512, buffers.get()), 0);
    EXPECT_EQ(source.calls, 1);

    // With null data pointers the unit must supply its own memory. The byte size still reads 2048
    // from the 512-frame setup, so the unit has to write 256 * 4 = 1024.
    buffers.list.buffers[0].mData = nullptr;
    buffers.list.buffers[1].mData = nullptr;
    ASSERT_EQ(unit.render(&flags, &stamp, 0, 256, buffers.get()), 0);
    ASSERT_NE(buffers.list.buffers[0].mData, nullptr);
    EXPECT_EQ(buffers.list.buffers[1].mDataByteSize, 1024u);
    const auto *scratch = static_cast<const float *>(buffers.list.buffers[0].mData);
    float peak = 0.0f;
    for (int i = 0; i < 256; ++i) peak = std::max(peak, std::fabs(scratch[i]));
    EXPECT_LE(peak, 1.0f);
}

TEST_F(AbiTest, BypassPassesTheInputAndMetersAFullScaleSine) {
    ASSERT_EQ(post("dspParam", R"({"bypass": true})"), 0);
    HostedUnit unit(bundle);
    ASSERT_EQ(unit.setStreamFormat(48000.0), 0);
    ASSERT_EQ(unit.initialize(), 0);
    SineSource source;
    ASSERT_EQ(unit.setRenderCallback(&SineSource::render, &source), 0);
    Buffers buffers(4800);
    // The limit is set after initialize here, and the 4800-frame render below runs without
    // initializing again.
    ASSERT_EQ(unit.setMaximumFrames(4800), 0);
    AudioUnitRenderActionFlags flags = 0;
    AudioTimeStamp stamp{};
    ASSERT_EQ(unit.render(&flags, &stamp, 0, 4800, buffers.get()), 0);
    for (int i = 0; i < 4800; ++i) {
        // Exact equality works because bypass must not alter a sample and this expression
        // multiplies and divides in the same order as the source.
        ASSERT_EQ(buffers.left[i], static_cast<float>(std::sin(2.0 * std::numbers::pi * 1000.0 * i / 48000.0)))
            << "frame " << i;
    }
    OrvelinVarovMeters m = meters();
    // 4800 frames hold 100 whole cycles of 48 samples, so a sample falls on the crest and gives 0
    // dB. The RMS of a full sine is 1/√2, or -3.01 dB.
    EXPECT_NEAR(m.peakDb, 0.0f, 0.01f);
    EXPECT_NEAR(m.rmsDb, -3.01f, 0.02f);
    EXPECT_NEAR(m.phaseCorr, 1.0f, 1e-5f);
    EXPECT_EQ(m.grDb, 0.0f);
    EXPECT_NEAR(m.peakL, 1.0f, 1e-3f);

    // Only the right channel's sign changes. A correlation within 1e-5 of -1 leaves no room for a
    // trace of the first, in-phase block.
    source.rightSign = -1.0f;
    ASSERT_EQ(unit.render(&flags, &stamp, 0, 4800, buffers.get()), 0);
    m = meters();
    EXPECT_NEAR(m.phaseCorr, -1.0f, 1e-5f);
    // Bypass would otherwise stay on after this test; SetUp covers the case where an ASSERT leaves
    // before this line.
    ASSERT_EQ(post("dspParam", R"({"bypass": false})"), 0);
}
