// Metering of one render call: a band analysis of the input (before the
// rack), sums of the output (after the clamp), and one publication into the
// meter fields of the call's live block at the end of the call.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/meter_scale.h"

struct MeterSums {
    std::array<float, kBandCount> bandEnergy{};
    float blockPeak = 0.0f;
    float channelPeakL = 0.0f;
    float channelPeakR = 0.0f;
    double sumLR = 0.0;
    double sumPower = 0.0;
    double sumLL = 0.0;
    double sumRR = 0.0;
};

// Feeds the seven parallel low-passes with the input's mid signal and adds the
// energy of the eight bands they split it into. The filters run side by side
// in one eight-lane vector (lane 7 unused); each lane does exactly the
// arithmetic the scalar form would, so the sums are the same bit for bit.
using BandLanes = float __attribute__((vector_size(32)));
static_assert(kBandCount == sizeof(BandLanes) / sizeof(float), "one lane per band");

struct BandFilters {
    BandLanes state{};
    BandLanes coef{};
    BandLanes energy{};
};

inline BandFilters loadBandFilters(const std::array<float, 7> &state,
                                   const std::array<float, 7> &coef) {
    BandFilters filters;
    for (size_t k = 0; k < 7; ++k) {
        filters.state[k] = state[k];
        filters.coef[k] = coef[k];
    }
    return filters;
}

inline void meterBandStep(BandFilters &filters, float inL, float inR) {
    const float m = (inL + inR) * 0.5f;
    filters.state = filters.state + filters.coef * (m - filters.state);
    // Bands: s0, s1 − s0, …, s6 − s5, and m − s6 on top.
    BandLanes upper = filters.state;
    upper[7] = m;
    const BandLanes below = __builtin_shufflevector(filters.state, BandLanes{}, 8, 0, 1, 2, 3, 4, 5, 6);
    const BandLanes band = upper - below;
    filters.energy += band * band;
}

inline void storeBandFilters(const BandFilters &filters, std::array<float, 7> &state,
                             MeterSums &sums) {
    for (size_t k = 0; k < 7; ++k) state[k] = filters.state[k];
    for (size_t b = 0; b < kBandCount; ++b) sums.bandEnergy[b] = filters.energy[b];
}

// Clamps a run of output frames to full scale in place and gathers their
// sums, four frames at a time in vector lanes. The peaks are the same in any
// order; the power sums are added up lane by lane and then across the lanes,
// an order that can move a meter reading in its last bits, never more.
inline void clampAndSumRun(MeterSums &sums, float *left, float *right, uint32_t count) {
    using Floats = float __attribute__((vector_size(16)));
    using Doubles = double __attribute__((vector_size(32)));
    const auto clamp = [](Floats x) {
        x = x < -1.0f ? Floats{} - 1.0f : x;
        return 1.0f < x ? Floats{} + 1.0f : x;
    };
    Floats peakL{}, peakR{};
    Doubles sumLR{}, sumPower{}, sumLL{}, sumRR{};
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        Floats l, r;
        std::memcpy(&l, left + i, sizeof l);
        std::memcpy(&r, right + i, sizeof r);
        l = clamp(l);
        r = clamp(r);
        std::memcpy(left + i, &l, sizeof l);
        std::memcpy(right + i, &r, sizeof r);
        const Floats al = l < 0.0f ? -l : l;
        const Floats ar = r < 0.0f ? -r : r;
        peakL = al > peakL ? al : peakL;
        peakR = ar > peakR ? ar : peakR;
        const Floats ll = l * l;
        const Floats rr = r * r;
        sumLR += __builtin_convertvector(l * r, Doubles);
        sumPower += __builtin_convertvector(ll + rr, Doubles) * 0.5;
        sumLL += __builtin_convertvector(ll, Doubles);
        sumRR += __builtin_convertvector(rr, Doubles);
    }
    for (size_t k = 0; k < 4; ++k) {
        sums.channelPeakL = peakL[k] > sums.channelPeakL ? peakL[k] : sums.channelPeakL;
        sums.channelPeakR = peakR[k] > sums.channelPeakR ? peakR[k] : sums.channelPeakR;
    }
    sums.sumLR += (sumLR[0] + sumLR[1]) + (sumLR[2] + sumLR[3]);
    sums.sumPower += (sumPower[0] + sumPower[1]) + (sumPower[2] + sumPower[3]);
    sums.sumLL += (sumLL[0] + sumLL[1]) + (sumLL[2] + sumLL[3]);
    sums.sumRR += (sumRR[0] + sumRR[1]) + (sumRR[2] + sumRR[3]);
    for (; i < count; ++i) {
        const float l = left[i] < -1.0f ? -1.0f : (1.0f < left[i] ? 1.0f : left[i]);
        const float r = right[i] < -1.0f ? -1.0f : (1.0f < right[i] ? 1.0f : right[i]);
        left[i] = l;
        right[i] = r;
        const float al = l < 0.0f ? -l : l;
        const float ar = r < 0.0f ? -r : r;
        if (al > sums.channelPeakL) sums.channelPeakL = al;
        if (ar > sums.channelPeakR) sums.channelPeakR = ar;
        const float ll = l * l;
        const float rr = r * r;
        sums.sumLR += static_cast<double>(l * r);
        sums.sumPower += static_cast<double>(ll + rr) * 0.5;
        sums.sumLL += static_cast<double>(ll);
        sums.sumRR += static_cast<double>(rr);
    }
    sums.blockPeak = sums.channelPeakL > sums.channelPeakR ? sums.channelPeakL : sums.channelPeakR;
}

struct DspBlock;

// A level in decibels full scale; anything below -100 dB reads as `floorDb`.
float decibels(float linear, float floorDb = kSilenceDb);

// Turns the call's sums into decibels, correlation and smoothed band levels
// and stores them into the block, one atomic store per field.
void publishMeters(DspBlock &block, const MeterSums &sums, uint32_t frames, float minGain);
