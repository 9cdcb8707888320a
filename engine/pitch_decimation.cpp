#include "engine/pitch_decimation.h"

#include <cmath>
#include <numbers>

namespace {

// The rates a 44.1/48 kHz analysis was made for.
constexpr float kLowestAnalysisRate = 44100.0f;
constexpr float kHighestAnalysisRate = 48000.0f;
// The lowest rate that is analysed below its own rate: the first whose half
// lands in 44.1–48 kHz.
constexpr float kLowestStepRate = 2.0f * kLowestAnalysisRate;
// The rates analysed above their own rate: those below 22.05 kHz.
constexpr float kLowestFactorRate = 22050.0f;
// 768 kHz analysed at 48 kHz; the bound keeps the search finite for any rate.
constexpr int32_t kLongestStep = 16;
// Corner of the low-pass, as a share of the analysis rate.
constexpr double kCorner = 0.4;

float distanceFromAnalysisRates(float rate) {
    if (rate > kHighestAnalysisRate) return rate - kHighestAnalysisRate;
    if (rate < kLowestAnalysisRate) return kLowestAnalysisRate - rate;
    return 0.0f;
}

}  // namespace

int32_t pitchAnalysisStep(float renderRate) {
    if (!(renderRate >= kLowestStepRate)) return 1;
    int32_t best = 2;
    float bestDistance = distanceFromAnalysisRates(renderRate / 2.0f);
    for (int32_t step = 3; step <= kLongestStep; ++step) {
        const float distance = distanceFromAnalysisRates(renderRate / static_cast<float>(step));
        if (distance < bestDistance) {
            best = step;
            bestDistance = distance;
        }
    }
    return best;
}

int32_t pitchAnalysisFactor(float renderRate) {
    if (!(renderRate < kLowestFactorRate)) return 1;
    int32_t best = 1;
    float bestDistance = distanceFromAnalysisRates(renderRate);
    for (const int32_t factor : {2, 3, 4, 6}) {
        const float distance = distanceFromAnalysisRates(renderRate * static_cast<float>(factor));
        if (distance < bestDistance) {
            best = factor;
            bestDistance = distance;
        }
    }
    return best;
}

PitchLowPass designPitchLowPass(int32_t analysisStep) {
    // Butterworth poles by the bilinear transform, the corner prewarped.
    const double k = std::tan(std::numbers::pi * kCorner / static_cast<double>(analysisStep));
    constexpr double kOrder = 2.0 * static_cast<double>(kPitchLowPassSections);
    PitchLowPass filter;
    for (size_t i = 0; i < kPitchLowPassSections; ++i) {
        // From the lowest Q to the highest, which keeps the peaks inside the
        // cascade low.
        const double angle = std::numbers::pi * static_cast<double>(2 * (kPitchLowPassSections - i) - 1) /
                             (2.0 * kOrder);
        const double q = 1.0 / (2.0 * std::sin(angle));
        const double norm = 1.0 / (1.0 + k / q + k * k);
        filter[i] = {static_cast<float>(k * k * norm), static_cast<float>(2.0 * (k * k - 1.0) * norm),
                     static_cast<float>((1.0 - k / q + k * k) * norm)};
    }
    return filter;
}
