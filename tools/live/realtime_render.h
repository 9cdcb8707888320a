// The plug-in instance as a real-time thread drives it. Preparing it (stream
// format, frame limit, input callback, Initialize) and looking up the render
// entry happen once, up front; process() then takes no lock, allocates
// nothing and does no I/O, so a JACK callback or a timed thread may call it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "tools/unit_loader/hosted_unit.h"

class RealtimeRender {
public:
    // Initializes `unit` for `sampleRate`; process() slices longer calls into
    // render calls of at most `maxFrames`.
    bool prepare(HostedUnit &unit, double sampleRate, uint32_t maxFrames, std::string &error);

    // Runs `frames` of input through the plug-in into the outputs. A failed
    // render call leaves silence in its slice. An input may be the same
    // memory as its output.
    void process(const float *inLeft, const float *inRight, float *outLeft, float *outRight,
                 uint32_t frames) noexcept;

    uint64_t framesProcessed() const { return framesProcessed_.load(std::memory_order_relaxed); }
    uint64_t failedCalls() const { return failedCalls_.load(std::memory_order_relaxed); }

private:
    static OSStatus pullInput(void *refCon, AudioUnitRenderActionFlags *flags, const AudioTimeStamp *stamp,
                              uint32_t bus, uint32_t frames, AudioBufferList *list);

    AudioUnit unit_ = nullptr;
    AudioUnitRenderProc render_ = nullptr;
    uint32_t maxFrames_ = 0;
    const float *sliceLeft_ = nullptr;
    const float *sliceRight_ = nullptr;
    double sampleTime_ = 0;
    std::atomic<uint64_t> framesProcessed_{0};
    std::atomic<uint64_t> failedCalls_{0};
};
