// Per-instance processing state: every buffer and filter memory one plug-in
// instance carries. Buffers are sized and cleared by engineInit, cleared by
// engineReset, and never resized by the render (except the scratch buffers'
// fallback, see the render entry). The small filter memories are zero at
// construction and are never cleared afterwards, except the pitch tracker's
// low-pass, which is cleared with the ring it feeds.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/dc_blocker.h"
#include "engine/held_notes.h"
#include "engine/note_segmenter.h"
#include "engine/pitch_decimation.h"
#include "engine/stereo_pair.h"

using Buffer = std::vector<float>;

struct CombFilter {
    Buffer buffer;
    int32_t index = 0;
    float store = 0.0f;
};

struct AllpassFilter {
    Buffer buffer;
    int32_t index = 0;
};

struct EngineState {
    Buffer scratchL, scratchR;

    Buffer halfHistoryL, halfHistoryR;
    int32_t halfWriteIndex = 0;
    double halfPhase = 0.0;

    Buffer pitchRing;
    int32_t pitchRingIndex = 0;
    int32_t pitchHopCount = 0;
    // High rates only: the low-pass ahead of the ring, and the render samples
    // heard since the ring was last written.
    PitchLowPassMemory pitchLowPass{};
    int32_t pitchStepCount = 0;
    // Low rates only: the last render sample, the start of the line to the
    // next one that the tracker hears the points of.
    float pitchPrevious = 0.0f;
    float targetRatio = 1.0f;
    float smoothRatio = 1.0f;
    float periodEstimate = 340.0f;
    int32_t missCount = 0;
    // The MIDI notes held, which the tracker may aim at instead of the scale.
    HeldNotes heldNotes;
    // The notes the tracker's decisions make, and this call's note events.
    NoteSegmenter notes;

    Buffer shiftBufferL, shiftBufferR;
    int32_t shiftWriteIndex = 0;
    double shiftPhase = 0.0;

    Buffer preDelayL, preDelayR;
    int32_t preDelayIndex = 0;
    std::array<CombFilter, 4> combsL;
    std::array<CombFilter, 4> combsR;
    AllpassFilter allpassL1, allpassL2;
    AllpassFilter allpassR1, allpassR2;
    Buffer delayL, delayR;
    int32_t delayIndex = 0;

    StereoPair halfSmooth;
    StereoPair hpPrevIn;
    StereoPair hpPrevOut;
    float compEnvelope = 0.0f;
    // After the stages that move a lopsided voice's mean: the tune module's
    // saturation, the saturator, the compressor and the polish limiter.
    DcBlocker tuneDcBlocker;
    DcBlocker satDcBlocker;
    DcBlocker compDcBlocker;
    DcBlocker polishDcBlocker;
    std::array<float, 7> bandState{};
    StereoPair phonePrevIn;
    StereoPair phonePrevOut;
    StereoPair phoneLowpass;
};

// Lowest rate the engine computes at. From here up every frequency and time
// follows the host's own rate, so a voice recorded at 8, 11.025 or 16 kHz
// keeps its pitch. Below it the tracker's highest voice (880 Hz) and its
// first harmonics no longer fit under the Nyquist frequency, and a reverb
// all-pass would shrink towards no length: a slower host is processed as if
// it ran at this rate, and the programs that load the engine say so.
inline constexpr int32_t kLowestEngineRate = 8000;

// The rate the engine computes with: the host's, at least kLowestEngineRate
// (also for a rate that is no number at all).
inline float engineRate(double outputSampleRate) {
    const auto rate = static_cast<float>(outputSampleRate);
    return rate >= static_cast<float>(kLowestEngineRate) ? rate : static_cast<float>(kLowestEngineRate);
}

// Sizes and clears every buffer for the host's output rate. Allocates; never
// called from the render.
void engineInit(EngineState &state, double outputSampleRate, uint32_t maxFrames);

// Clears the lines and tails (the DC blockers' memories among them), keeps
// positions, phases and the tracker's counters; a note still sounding gets
// its note-off in the next call. Allocates nothing.
void engineReset(EngineState &state);
