// Proves the render allocates nothing once initialized, whatever the rack and
// the settings, by counting every call of the global allocation functions
// while render runs.
// The replacements below pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

#include "tests/unit/formats/au/shell_fixture.h"

namespace {
// Opens the count just around a render, so that allocations made by the test itself stay out of
// it.
std::atomic<bool> gCounting{false};
std::atomic<int> gAllocations{0};
}  // namespace

// Replaces the global operator for the whole executable. Zero bytes are raised to 1 because
// malloc(0) may return null, which would be taken for exhausted memory and throw.
void *operator new(std::size_t size) {
    if (gCounting.load()) gAllocations.fetch_add(1);
    if (void *p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// Forwards to the single-object form, so an array allocation is counted exactly once.
void *operator new[](std::size_t size) { return operator new(size); }
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
// The sized forms need replacing too: the memory comes from malloc, so each way of deleting it has
// to end in free.
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }

namespace {

// A named change to the shared settings. The function pointer takes lambdas without captures,
// which is enough because gDsp is global.
struct SettingsCase {
    const char *name;
    void (*apply)();
};

// Rows build on one another, since just meterSimMode is put back between them. The last two
// therefore run with the values of the highest row and another meter mode.
const SettingsCase kSettings[] = {
    {"defaults", [] {}},
    {"lowest", [] {
         gDsp.retuneMs = 0.0f; gDsp.flexAmt = 0.0f; gDsp.transposeSt = -12.0f;
         gDsp.satAmt = 0.0f; gDsp.hpfHz = 20.0f; gDsp.reverbMix = 0.0f; gDsp.preDelayMs = 0.0f;
         gDsp.delayMix = 0.0f; gDsp.compThreshDb = -48.0f; gDsp.compRatio = 1.0f;
         gDsp.compMakeupDb = 0.0f; gDsp.halfMix = 0.0f; gDsp.mixPolish = 0.0f;
         gDsp.meterSimMode = 0; gDsp.rootKey = 0; gDsp.scaleMinor = false;
     }},
    {"highest", [] {
         gDsp.retuneMs = 100.0f; gDsp.flexAmt = 1.0f; gDsp.transposeSt = 12.0f;
         gDsp.satAmt = 1.0f; gDsp.hpfHz = 300.0f; gDsp.reverbMix = 1.0f; gDsp.preDelayMs = 250.0f;
         gDsp.delayMix = 1.0f; gDsp.compThreshDb = 0.0f; gDsp.compRatio = 20.0f;
         gDsp.compMakeupDb = 18.0f; gDsp.halfMix = 1.0f; gDsp.mixPolish = 1.0f;
         gDsp.meterSimMode = 4; gDsp.rootKey = 11; gDsp.scaleMinor = true;
     }},
    {"phone", [] { gDsp.meterSimMode = 4; }},
    {"streaming", [] { gDsp.meterSimMode = 3; }},
};

}  // namespace

TEST_F(ShellTest, RenderAllocatesNothingWithEveryKindAndSettingsRange) {
    // A freshly built block carries the default settings and is the source for putting them back
    // at the end.
    const DspBlock initial;
    ASSERT_EQ(auInit(self), 0);
    StereoBuffers buffers(4096);
    for (size_t i = 0; i < buffers.storage[0].size(); ++i) {
        buffers.storage[0][i] = 0.8f * std::sin(0.05f * static_cast<float>(i));
        buffers.storage[1][i] = 0.6f * std::sin(0.031f * static_cast<float>(i));
    }
    const std::vector<std::vector<RackKind>> racks{
        {RackKind::Tune, RackKind::Comp, RackKind::Reverb},
        {RackKind::Vox, RackKind::Reverb, RackKind::Halftime, RackKind::Tune, RackKind::Saturacja,
         RackKind::Chop, RackKind::Melody, RackKind::Guitarra},
        {RackKind::Comp, RackKind::Meter, RackKind::Mix, RackKind::Tune, RackKind::Halftime,
         RackKind::Reverb, RackKind::Saturacja, RackKind::Comp},
    };
    for (const SettingsCase &settings : kSettings) {
        settings.apply();
        for (const auto &rack : racks) {
            // The rack changes after auInit with no second call to it, so a module that newly
            // appears must find its memory already there.
            for (size_t s = 0; s < rack.size(); ++s) {
                gRackSlots[s].kind = static_cast<int32_t>(rack[s]);
            }
            gRackCount = static_cast<int32_t>(rack.size());
            // 4096 is the default frame limit, the largest slice accepted, and 0 covers the empty
            // slice. The buffers are not refilled, so each render works on the output of the one
            // before.
            for (uint32_t frames : {4096u, 512u, 64u, 1u, 0u}) {
                gAllocations = 0;
                gCounting = true;
                const OSStatus status = render(frames, buffers.list());
                // Switched off before the checks, because building a test message may allocate and
                // would be counted.
                gCounting = false;
                ASSERT_EQ(status, 0);
                EXPECT_EQ(gAllocations.load(), 0)
                    << settings.name << ", " << rack.size() << " slots, " << frames << " frames";
            }
        }
        gDsp.meterSimMode = initial.meterSimMode.load();
    }
    // The settings block is process-wide: put the defaults back for other tests.
    gDsp.retuneMs = initial.retuneMs.load(); gDsp.flexAmt = initial.flexAmt.load();
    gDsp.transposeSt = initial.transposeSt.load(); gDsp.satAmt = initial.satAmt.load();
    gDsp.hpfHz = initial.hpfHz.load(); gDsp.reverbMix = initial.reverbMix.load();
    gDsp.preDelayMs = initial.preDelayMs.load(); gDsp.delayMix = initial.delayMix.load();
    gDsp.compThreshDb = initial.compThreshDb.load(); gDsp.compRatio = initial.compRatio.load();
    gDsp.compMakeupDb = initial.compMakeupDb.load(); gDsp.halfMix = initial.halfMix.load();
    gDsp.mixPolish = initial.mixPolish.load(); gDsp.rootKey = initial.rootKey.load();
    gDsp.scaleMinor = initial.scaleMinor.load();
}
