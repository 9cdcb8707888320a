/*
 * Drives a hosted Audio Unit with separate left and right buffers. prepare() sets up the unit and
 * stores its render entry, handle and frame limit; process() then cuts each call into slices,
 * leaves the slice's input pointers in the object and calls the entry, which gets its input
 * through pullInput(). Those pointers and the sample clock are plain members, so one object can
 * serve only one process() call at a time; the two counters are atomic and may be read meanwhile.
 */
#include "tools/live/realtime_render.h"

#include <algorithm>
#include <cstring>

namespace {

std::string statusText(const char *what, OSStatus status) {
    return std::string(what) + " failed with status " + std::to_string(status);
}

}  // namespace

bool RealtimeRender::prepare(HostedUnit &unit, double sampleRate, uint32_t maxFrames, std::string &error) {
    if (OSStatus s = unit.setStreamFormat(sampleRate); s != 0) {
        error = statusText("setting the stream format", s);
        return false;
    }
    if (OSStatus s = unit.setMaximumFrames(maxFrames); s != 0) {
        error = statusText("setting the frame limit", s);
        return false;
    }
    // The object's own address becomes the callback's context, so the object must not move or be
    // destroyed while the unit can still render.
    if (OSStatus s = unit.setRenderCallback(&RealtimeRender::pullInput, this); s != 0) {
        error = statusText("setting the input callback", s);
        return false;
    }
    if (OSStatus s = unit.initialize(); s != 0) {
        error = statusText("initializing the plug-in", s);
        return false;
    }
    render_ = reinterpret_cast<AudioUnitRenderProc>(unit.lookup(kAudioUnitRenderSelect));
    if (render_ == nullptr) {
        error = "the plug-in serves no render entry";
        return false;
    }
    unit_ = unit.unit();
    maxFrames_ = maxFrames;
    return true;
}

OSStatus RealtimeRender::pullInput(void *refCon, AudioUnitRenderActionFlags *, const AudioTimeStamp *, uint32_t,
                                   uint32_t frames, AudioBufferList *list) {
    // memmove: a live host may hand the same memory in and out.
    const auto *self = static_cast<const RealtimeRender *>(refCon);
    // Left and right travel in separate buffers, so a list with fewer than two cannot take the
    // input.
    if (list->mNumberBuffers < 2) return kAudio_ParamError;
    std::memmove(list->mBuffers[0].mData, self->sliceLeft_, frames * sizeof(float));
    std::memmove(list->mBuffers[1].mData, self->sliceRight_, frames * sizeof(float));
    return 0;
}

void RealtimeRender::process(const float *inLeft, const float *inRight, float *outLeft, float *outRight,
                             uint32_t frames) noexcept {
    // Laid out like an AudioBufferList but with room for two buffers, since that type declares
    // just one; on the stack it costs no allocation.
    struct {
        uint32_t count;
        AudioBuffer buffers[2];
    } list{};
    AudioTimeStamp stamp{};
    for (uint32_t done = 0; done < frames;) {
        // With a limit of 512, a call for 1200 frames runs as slices of 512, 512 and 176.
        const uint32_t n = std::min(maxFrames_, frames - done);
        sliceLeft_ = inLeft + done;
        sliceRight_ = inRight + done;
        list.count = 2;
        // Filled in anew for each slice, because the render call may have changed the pointers and
        // sizes.
        list.buffers[0] = {1, 4 * n, outLeft + done};
        list.buffers[1] = {1, 4 * n, outRight + done};
        stamp.mSampleTime = sampleTime_;
        AudioUnitRenderActionFlags flags = 0;
        const OSStatus status = render_ != nullptr ? render_(unit_, &flags, &stamp, 0, n, reinterpret_cast<AudioBufferList *>(&list)) : -1;
        if (status != 0) {
            std::fill(outLeft + done, outLeft + done + n, 0.0f);
            std::fill(outRight + done, outRight + done + n, 0.0f);
            failedCalls_.fetch_add(1, std::memory_order_relaxed);
        } else {
            // A plug-in may answer with buffers of its own in place of ours.
            if (list.buffers[0].mData != outLeft + done) {
                std::memcpy(outLeft + done, list.buffers[0].mData, n * sizeof(float));
            }
            if (list.buffers[1].mData != outRight + done) {
                std::memcpy(outRight + done, list.buffers[1].mData, n * sizeof(float));
            }
        }
        // The clock moves on after a failed slice too, so later time stamps still match the
        // position in the stream.
        sampleTime_ += n;
        done += n;
    }
    framesProcessed_.fetch_add(frames, std::memory_order_relaxed);
}
