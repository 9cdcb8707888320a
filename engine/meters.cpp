/*
 * Turns the sums gathered over one render call into readings and stores them in the live block.
 * The fields are replaced each call, except the band levels, which build on their previous value,
 * and the clip count, which adds up.
 */
#include "engine/meters.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp_block.h"

namespace {

constexpr float kSilenceLinear = 0.00001f;

}  // namespace

float decibels(float linear, float floorDb) {
    return linear > kSilenceLinear ? 20.0f * std::log10(linear) : floorDb;
}

void publishMeters(DspBlock &block, const MeterSums &sums, uint32_t frames, float minGain) {
    const uint32_t n = frames == 0 ? 1 : frames;
    const float inv = 1.0f / static_cast<float>(n);
    const auto meanPower = static_cast<float>(static_cast<double>(inv) * sums.sumPower);
    const float rms = std::sqrt(meanPower);
    float corr = 1.0f;
    const double energyProduct = sums.sumLL * sums.sumRR;
    // Near silence the quotient would be meaningless, so the correlation stays at 1.
    if (energyProduct > 1e-10) corr = static_cast<float>(sums.sumLR / std::sqrt(energyProduct));

    block.peakDb.store(decibels(sums.blockPeak));
    block.rmsDb.store(decibels(rms));
    block.grDb.store(minGain < 0.999f ? 20.0f * std::log10(minGain) : 0.0f);
    block.peakL.store(sums.channelPeakL);
    block.peakR.store(sums.channelPeakR);
    block.phaseCorr.store(std::clamp(corr, -1.0f, 1.0f));
    block.meanSquareL.store(static_cast<float>(sums.sumLL / static_cast<double>(n)));
    block.meanSquareR.store(static_cast<float>(sums.sumRR / static_cast<double>(n)));
    // The render clamps its output to full scale, so a peak of 1 was clipped.
    if (sums.channelPeakL >= 1.0f || sums.channelPeakR >= 1.0f) block.clippedCalls.fetch_add(1);

    for (size_t b = 0; b < kBandCount; ++b) {
        const float a = std::sqrt(sums.bandEnergy[b] * inv);
        const float level = decibels(a, -72.0f);
        // Maps -58 dB to 0 and -6 dB to 1; the -72 dB floor lands below 0 and is clamped.
        const float v = std::clamp((level + 58.0f) / 52.0f, 0.0f, 1.0f);
        const float prev = block.bands[b].load();
        // Rises at once and falls by steps per call: from 1 towards 0 it reads 0.72, then about
        // 0.52.
        block.bands[b].store(prev < v ? v : 0.72f * prev + 0.28f * v);
    }
}
