// What the pitch tracker hears at high rates. Its lag range is fixed arrays
// sized for 44.1/48 kHz (768 lags, 70 Hz at 53.76 kHz), so above that it
// would lose the low voices. From 88.2 kHz on it hears every analysisStep-th
// sample of a low-passed copy of the voice instead: an analysis rate in or
// near 44.1–48 kHz (every second sample at 88.2/96 kHz, every fourth at
// 176.4/192 kHz), where the whole 70–880 Hz range fits the arrays and one
// hop of 192 analysed samples lasts as long as it does at 44.1/48 kHz. Below
// 88.2 kHz the step is 1 and the tracker hears the voice itself, unfiltered.
//
// The low-pass keeps what folds down above the analysis rate's Nyquist
// frequency from posing as a period: a Butterworth cascade of second-order
// sections with its corner at 0.4 of the analysis rate, so every voice
// harmonic a 44.1/48 kHz analysis hears passes nearly untouched. Real-time:
// fixed memory in the engine state, a few multiply-adds per sample.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Fourth order. A −20 dBFS tone that would fold down onto a voice's pitch
// then stays under the tracker's gate at every step: 39 dB down at 176.4 and
// 192 kHz, 33 dB at 384 kHz, and far more at 88.2 and 96 kHz, where the fold
// lies at the render rate's Nyquist frequency and the filter's zero. The
// second order (19 dB at 192 kHz) lets it through; more sections move what
// is heard by hundredths of a cent.
inline constexpr size_t kPitchLowPassSections = 2;

// One section in transposed direct form II.
struct BiquadMemory {
    float s1 = 0.0f;
    float s2 = 0.0f;
};

// A low-pass section: the numerator is gain × (1 + 2 z⁻¹ + z⁻²).
struct LowPassSection {
    float gain = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
};

using PitchLowPassMemory = std::array<BiquadMemory, kPitchLowPassSections>;
using PitchLowPass = std::array<LowPassSection, kPitchLowPassSections>;

// How many render samples make one analysed sample: 1 below 88.2 kHz (and
// for a rate that is not a number), otherwise the whole number, at most 16,
// that brings the rate nearest to 44.1–48 kHz. Past 768 kHz the analysis
// rate rises above 48 kHz and the longest lag shortens the range instead.
int32_t pitchAnalysisStep(float renderRate);

// How many analysed samples each render sample makes below 22.05 kHz, where
// a voice's period spans so few samples that the lag steps are too coarse:
// the dips of the difference function fall between them, come out shallow,
// and an octave below wins. The tracker then hears the voice at 2, 3, 4 or
// 6 times the rate, the points between two samples on the straight line
// between them, with the factor that brings the rate nearest 44.1–48 kHz (6
// at 8 kHz, 4 at 11.025 kHz, 3 at 16 kHz). Every factor divides the hop of
// 192 analysed samples, so decisions still fall on whole render frames. 1
// from 22.05 kHz up (and for a rate that is not a number).
int32_t pitchAnalysisFactor(float renderRate);

// The low-pass for a step of 2 or more: its corner at 0.4 / step of the
// render rate.
PitchLowPass designPitchLowPass(int32_t analysisStep);

inline float pitchLowPassStep(PitchLowPassMemory &memory, const PitchLowPass &filter, float x) {
    float y = x;
    for (size_t k = 0; k < kPitchLowPassSections; ++k) {
        const LowPassSection &section = filter[k];
        BiquadMemory &m = memory[k];
        const float in = section.gain * y;
        const float out = in + m.s1;
        m.s1 = 2.0f * in - section.a1 * out + m.s2;
        m.s2 = in - section.a2 * out;
        y = out;
    }
    return y;
}
