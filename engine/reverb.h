// Reverb with pre-delay, and a ping-pong echo, both added to the dry signal.
// Reverb: each channel's input, delayed by `preDelayMs` and scaled by 0.25,
// feeds four parallel feedback combs whose loops are damped by a one-pole
// low-pass (0.72 new, 0.28 held), then two all-passes in series (gain 0.5).
// Left and right have their own tunings and never mix, which decorrelates the
// tails. Echo: two lines of about 0.42 s, each fed by the other line's output
// times `delayFeedback` plus its own channel's dry input, so a sound comes
// back on its own side after one line length and on the other after two.
// Every line is sized at initialization; nothing is allocated here.
#pragma once

#include <array>
#include <cstddef>

#include "engine/call_values.h"
#include "engine/engine_state.h"

// Comb and all-pass lengths at 44.1 kHz; at other rates each is its tuning ×
// (rate / 44100), truncated.
inline constexpr std::array<int, 4> kCombTuningL{1557, 1617, 1491, 1422};
inline constexpr std::array<int, 4> kCombTuningR{1640, 1710, 1572, 1514};
inline constexpr int kAllpassTuningL1 = 225;
inline constexpr int kAllpassTuningL2 = 556;
inline constexpr int kAllpassTuningR1 = 248;
inline constexpr int kAllpassTuningR2 = 579;

// The pre-delay and echo lines hold their seconds at the instance's rate,
// plus a margin: the pre-delay room for its longest setting (250 ms), the
// echo its whole length.
inline constexpr float kPreDelayLineSeconds = 0.3f;
inline constexpr float kEchoLineSeconds = 0.42f;
inline constexpr size_t kReverbLineMargin = 64;

// The product in single precision, truncated, then the margin.
inline size_t reverbLineLength(float seconds, float rate) {
    return static_cast<size_t>(seconds * rate) + kReverbLineMargin;
}

// The render runs the module only when the pre-delay and echo lines are
// longer than the bare margin, which keeps it off an instance that was never
// initialized.
inline constexpr size_t kReverbLineLeast = kReverbLineMargin + 1;

// In place over a run of frames, and for one frame. The caller guarantees
// that preDelayL and delayL hold at least kReverbLineLeast samples.
// Real-time safe.
void processReverbRun(EngineState &state, const CallValues &values, float *left, float *right,
                      uint32_t frames);
StereoPair processReverb(EngineState &state, const CallValues &values, StereoPair x);
