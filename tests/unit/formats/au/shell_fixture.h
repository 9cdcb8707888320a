// An in-process instance made by the factory and opened, for the shell tests,
// with the process-wide settings and rack restored around each test.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "engine/dsp_block.h"
#include "formats/au/factory.h"
#include "formats/au/listeners.h"
#include "formats/au/orvelin_au.h"
#include "formats/au/properties.h"
#include "formats/au/render_entry.h"

// Puts an opened instance and the process-wide globals into a known state, then renders through
// it. SetUp opens first and resets bypass and the rack after, so a test starts from Tune, Comp,
// Reverb whatever opening did to them. StereoBuffers supplies a list that render can pass on.
inline void restoreRack(std::initializer_list<RackKind> kinds) {
    int slot = 0;
    for (RackKind kind : kinds) {
        gRackSlots[slot].kind = static_cast<int32_t>(kind);
        gRackSlots[slot].active = true;
        ++slot;
    }
    // Clears kinds left by a longer rack: three kinds given clear slots 3 and up. Their active
    // flags stay as they were.
    for (int s = slot; s < kMaxRackSlots; ++s) gRackSlots[s].kind = 0;
    gRackCount = slot;
}

// Two non-interleaved channels the test owns, wrapped in a buffer list.
struct StereoBuffers {
    // AudioBufferList already holds one AudioBuffer, so two buffers need room for one more;
    // buffers must be at least 1.
    explicit StereoBuffers(uint32_t frames, uint32_t buffers = 2)
        : storage(buffers, std::vector<float>(frames, 0.0f)),
          bytes(sizeof(AudioBufferList) + sizeof(AudioBuffer) * (buffers - 1)) {
        list()->mNumberBuffers = buffers;
        for (uint32_t b = 0; b < buffers; ++b) {
            list()->mBuffers[b].mNumberChannels = 1;
            // In bytes: 512 frames of float give 2048.
            list()->mBuffers[b].mDataByteSize = 4 * frames;
            list()->mBuffers[b].mData = storage[b].data();
        }
    }
    AudioBufferList *list() { return reinterpret_cast<AudioBufferList *>(bytes.data()); }
    // mData points into these vectors, so resizing one can leave the list stale.
    std::vector<std::vector<float>> storage;
    std::vector<unsigned char> bytes;
};

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        self = OrvelinVarovAUFactory(nullptr);
        ASSERT_NE(self, nullptr);
        ASSERT_EQ(self->Open(self, self), 0);
        gDsp.bypass = false;
        restoreRack({RackKind::Tune, RackKind::Comp, RackKind::Reverb});
    }
    void TearDown() override {
        self->Close(self);
        gDsp.bypass = false;
        restoreRack({RackKind::Tune, RackKind::Comp, RackKind::Reverb});
    }
    OrvelinAU &au() { return *recordOf(self); }
    OSStatus render(uint32_t frames, AudioBufferList *list) {
        // Starts at zero on each call, so flags set by one render don't reach the next.
        AudioUnitRenderActionFlags flags = 0;
        AudioTimeStamp stamp{};
        return auRender(self, &flags, &stamp, 0, frames, list);
    }

    AudioComponentPlugInInterface *self = nullptr;
};
