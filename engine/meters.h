// Metering of one render call: a band analysis of the input (before the
// rack), sums of the output (after the clamp), and one publication into the
// meter fields of gDsp at the end of the call.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

struct MeterSums {
    std::array<float, 8> bandEnergy{};
    float blockPeak = 0.0f;
    float channelPeakL = 0.0f;
    float channelPeakR = 0.0f;
    double sumLR = 0.0;
    double sumPower = 0.0;
    double sumLL = 0.0;
    double sumRR = 0.0;
};

// Feeds the seven parallel low-passes with the input's mid signal and adds the
// energy of the eight bands they split it into.
inline void meterBandStep(std::array<float, 7> &bandState, const std::array<float, 7> &bandCoef,
                          float inL, float inR, MeterSums &sums) {
    const float m = (inL + inR) * 0.5f;
    for (size_t k = 0; k < 7; ++k) bandState[k] = bandState[k] + bandCoef[k] * (m - bandState[k]);
    float lower = 0.0f;
    for (size_t b = 0; b < 7; ++b) {
        const float band = bandState[b] - lower;
        sums.bandEnergy[b] += band * band;
        lower = bandState[b];
    }
    const float top = m - bandState[6];
    sums.bandEnergy[7] += top * top;
}

// Gathers the sums of one written (clamped) output frame.
inline void meterSumStep(MeterSums &sums, float l, float r) {
    const float al = l < 0.0f ? -l : l;
    const float ar = r < 0.0f ? -r : r;
    if (al > sums.blockPeak) sums.blockPeak = al;
    if (ar > sums.blockPeak) sums.blockPeak = ar;
    if (al > sums.channelPeakL) sums.channelPeakL = al;
    if (ar > sums.channelPeakR) sums.channelPeakR = ar;
    const float ll = l * l;
    const float rr = r * r;
    sums.sumLR += static_cast<double>(l * r);
    sums.sumPower += static_cast<double>(ll + rr) * 0.5;
    sums.sumLL += static_cast<double>(ll);
    sums.sumRR += static_cast<double>(rr);
}

// Turns the call's sums into decibels, correlation and smoothed band levels
// and stores them into gDsp, one atomic store per field.
void publishMeters(const MeterSums &sums, uint32_t frames, float minGain);
