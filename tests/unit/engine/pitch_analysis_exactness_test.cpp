// The period search computes many lags side by side for speed. This checks it
// against the plain one-lag-at-a-time reading of the algorithm: the chosen
// period must be bit for bit the same, on voiced and on awkward windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <vector>

#include "engine/call_values.h"
#include "engine/pitch_tracker.h"

namespace {

// Serves as the reference for findPitchPeriod: gate on level, score each lag, pick one, then
// refine it. It reads up to w[maxLag + 510]. Results are compared exactly, so even reordering the
// float arithmetic can break the match.
std::optional<float> plainPeriodSearch(const std::vector<float> &w, const CallValues &v) {
    float energy = 0.0f;
    for (int k = 0; k < 512; ++k) energy += w[k] * w[k];
    if (0.0045f > std::sqrt(energy / 512.0f)) return std::nullopt;
    std::vector<float> norm(static_cast<size_t>(v.maxLag) + 1, 1.0f);
    float running = 0.0f;
    for (int lag = 1; lag <= v.maxLag; ++lag) {
        float d = 0.0f;
        for (int j = 0; j <= 510; j += 2) d += (w[j] - w[j + lag]) * (w[j] - w[j + lag]);
        running += d;
        // Divides each difference by the mean of those up to its lag: differences 4, 4, 1 score 1
        // * 3 / 9 = 0.33 at lag 3.
        norm[lag] = running > 1e-10f ? d * static_cast<float>(lag) / running : 1.0f;
    }
    float best = 1.0f;
    int bestLag = -1;
    int dip = -1;
    for (int lag = v.minLag; lag <= v.maxLag; ++lag) {
        // Must run before best is lowered; the strict comparison keeps the shorter lag on a tie.
        if (best > norm[lag]) bestLag = lag;
        best = std::min(best, norm[lag]);
        // A dip is only known once the curve stops falling: scores 0.10 at lag 101 and 0.12 at 102
        // give 101. The later score must also be under 0.22.
        if (dip == -1 && norm[lag] < 0.22f && lag > v.minLag + 1 && norm[lag] >= norm[lag - 1]) dip = lag - 1;
    }
    const int chosen = dip != -1 ? dip : (best < 0.42f ? bestLag : -1);
    if (chosen < v.minLag) return std::nullopt;
    float t = static_cast<float>(chosen);
    // The parabola needs both neighbours, so a lag at either end stays whole.
    if (v.minLag < chosen && chosen < v.maxLag) {
        const float a = norm[chosen - 1], b = norm[chosen], c = norm[chosen + 1];
        const float den = 2.0f * (a - 2.0f * b + c);
        if (std::fabs(den) > 1e-6f) t += std::clamp((a - c) / den, -0.5f, 0.5f);
    }
    const float hz = v.analysisRate / std::max(t, 1.0f);
    // Written as a negation so that NaN is rejected too.
    if (!(70.0f < hz && hz < 880.0f)) return std::nullopt;
    return t;
}

}  // namespace

TEST(PitchAnalysisExactness, MatchesThePlainSearchBitForBit) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    // 96 and 128 kHz are searched at 48 and 42.67 kHz.
    for (double rate : {22050.0, 44100.0, 48000.0, 96000.0, 128000.0}) {
        EngineState state;
        engineInit(state, rate, 512);
        const CallValues values = computeCallValues(SettingsSnapshot{}, rate, state);
        for (int trial = 0; trial < 60; ++trial) {
            std::vector<float> window(static_cast<size_t>(values.maxLag) + 514);
            // Runs from 60 to 886 Hz, crossing both edges of the accepted band.
            const double hz = 60.0 + 14.0 * trial;
            const float noise = trial % 3 == 0 ? 0.4f : 0.02f;
            const double windowRate = values.analysisRate;
            for (size_t i = 0; i < window.size(); ++i) {
                const double phase = 2.0 * 3.141592653589793 * hz * static_cast<double>(i) / windowRate;
                window[i] = static_cast<float>(0.5 * std::sin(phase) + 0.2 * std::sin(3.0 * phase)) +
                            noise * unit(random);
            }
            const std::optional<PitchPeriod> fast = findPitchPeriod(window, values);
            const std::optional<float> plain = plainPeriodSearch(window, values);
            // Stops here on a mismatch, since plain is dereferenced below whenever fast has a
            // value.
            ASSERT_EQ(fast.has_value(), plain.has_value()) << rate << " Hz rate, trial " << trial;
            if (fast) {
                EXPECT_EQ(fast->lag, *plain) << rate << " Hz rate, trial " << trial;
            }
        }
    }
}
