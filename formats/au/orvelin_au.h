// The instance record: one per plug-in instance. Its first member is the
// plug-in interface record, so the pointer the factory hands out is both the
// interface the host calls and the record every entry point receives.
#pragma once

#include <vector>

#include "engine/dsp_block.h"
#include "engine/processor.h"
#include "formats/au/au_types.h"

struct PropListener {
    AudioUnitPropertyID propID = 0;
    AudioUnitPropertyListenerProc proc = nullptr;
    void *userData = nullptr;
};

struct OrvelinAU {
    AudioComponentPlugInInterface plugInInterface{};
    AudioComponentInstance componentInstance = nullptr;
    AudioStreamBasicDescription inputFormat{};
    AudioStreamBasicDescription outputFormat{};
    uint32_t maxFrames = 4096;
    bool initialized = false;
    AUPreset presentPreset{};
    std::vector<PropListener> listeners;
    AURenderCallbackStruct renderCallback{};
    bool hasRenderCallback = false;
    AudioUnitConnection connection{};
    bool hasConnection = false;

    // Every instance works with the process-wide settings block and rack,
    // which the editor's messages write.
    Processor processor{processWideBlock()};

    OrvelinAU();
    ~OrvelinAU();
    OrvelinAU(const OrvelinAU &) = delete;
    OrvelinAU &operator=(const OrvelinAU &) = delete;
};

// The record behind the `self` pointer every entry point receives.
inline OrvelinAU *recordOf(void *self) { return reinterpret_cast<OrvelinAU *>(self); }

// 44100 Hz, two channels of 32-bit float, non-interleaved.
AudioStreamBasicDescription defaultStreamFormat();
