#include "engine/pitch_tracker.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "engine/dsp_block.h"

namespace {

constexpr size_t kRingLength = 2048;
constexpr int32_t kHop = 192;

// The gate and the difference function read the oldest 512 samples of the
// window; the window reaches maxLag + 514 back so that every lag still lands
// inside it. maxLag never exceeds 768 (a 125 Hz floor at 96 kHz), which fixes
// the local arrays at 1282 and 769 floats.
constexpr int32_t kGateLength = 512;
constexpr int32_t kWindowMargin = 514;
constexpr int32_t kLongestLag = 768;
constexpr size_t kLongestWindow = kLongestLag + kWindowMargin;

constexpr float kGateRms = 0.0045f;  // about −46.9 dBFS
constexpr float kDipThreshold = 0.22f;
constexpr float kFallbackThreshold = 0.42f;
constexpr float kLowestHz = 70.0f;
constexpr float kHighestHz = 880.0f;

// Misses in a row that keep the last correction (short gaps between
// syllables), and that keep the displayed note.
constexpr int32_t kHeldMisses = 14;
constexpr int32_t kShownMisses = 40;

void analyse(EngineState &state, const CallValues &values);

}  // namespace

void pitchTrackerPush(EngineState &state, const CallValues &values, float mono) {
    const auto length = static_cast<int32_t>(state.pitchRing.size());
    if (length > 0) {
        state.pitchRing[state.pitchRingIndex] = mono;
        if (++state.pitchRingIndex >= length) state.pitchRingIndex = 0;
    }
    const int32_t old = state.pitchHopCount;
    state.pitchHopCount = old + 1;
    if (old >= kHop - 1) {
        state.pitchHopCount = 0;
        analyse(state, values);
    }
}

namespace {

void onHit(EngineState &state, const CallValues &values, PitchPeriod period) {
    state.missCount = 0;
    state.periodEstimate = 0.65f * state.periodEstimate + 0.35f * period.lag;
    const float rawMidi = 12.0f * std::log2(period.hz / 440.0f) + 69.0f;
    const NoteTarget target = targetNote(rawMidi, values);
    state.targetRatio =
        std::clamp(std::pow(2.0f, target.diff / 12.0f) * values.transposeRatio, 0.5f, 2.0f);
    gDsp.noteMidi.store(target.note);
    gDsp.rawMidi.store(rawMidi);
    gDsp.targetMidi.store(target.note);
    gDsp.cents.store(100.0f * target.diff);
}

void onMiss(EngineState &state, const CallValues &values) {
    const int32_t old = state.missCount;
    // Saturates instead of overflowing after months of silence; every count
    // past the thresholds behaves the same.
    if (old < std::numeric_limits<int32_t>::max()) state.missCount = old + 1;
    if (old >= kHeldMisses) {
        state.targetRatio = values.transposeRatio;
        gDsp.cents.store(0.0f);
    }
    if (old >= kShownMisses) {
        gDsp.noteMidi.store(-1);
        gDsp.rawMidi.store(0.0f);
    }
}

void analyse(EngineState &state, const CallValues &values) {
    if (state.pitchRing.size() < kRingLength) {
        onMiss(state, values);
        return;
    }
    const auto length = static_cast<int32_t>(state.pitchRing.size());
    const int32_t windowLength = std::clamp(values.maxLag, 0, kLongestLag) + kWindowMargin;
    std::array<float, kLongestWindow> window;
    const int32_t oldest = state.pitchRingIndex - windowLength + length;
    for (int32_t k = 0; k < windowLength; ++k) {
        window[k] = state.pitchRing[(oldest + k) % length];
    }
    const std::optional<PitchPeriod> period =
        findPitchPeriod(std::span<const float>(window.data(), windowLength), values);
    if (period) {
        onHit(state, values, *period);
    } else {
        onMiss(state, values);
    }
}

}  // namespace

std::optional<PitchPeriod> findPitchPeriod(std::span<const float> window,
                                           const CallValues &values) {
    const int32_t minLag = values.minLag;
    const int32_t maxLag = std::min(values.maxLag, kLongestLag);
    if (maxLag < 1 || window.size() < static_cast<size_t>(maxLag) + kWindowMargin) {
        return std::nullopt;
    }

    float energy = 0.0f;
    for (int32_t k = 0; k < kGateLength; ++k) energy += window[k] * window[k];
    if (kGateRms > std::sqrt(energy / static_cast<float>(kGateLength))) return std::nullopt;

    // Cumulative-mean normalised difference; d′(0) is 1 by definition.
    std::array<float, kLongestLag + 1> normDiff;
    normDiff[0] = 1.0f;
    float runningSum = 0.0f;
    for (int32_t lag = 1; lag <= maxLag; ++lag) {
        float diff = 0.0f;
        for (int32_t j = 0; j < kGateLength; j += 2) {
            const float delta = window[j] - window[j + lag];
            diff += delta * delta;
        }
        runningSum += diff;
        normDiff[lag] = runningSum > 1e-10f ? diff * static_cast<float>(lag) / runningSum : 1.0f;
    }

    // The first dip is taken where the falling curve turns, so a strong
    // sub-harmonic further out cannot win over the true period.
    float best = 1.0f;
    int32_t bestLag = -1;
    int32_t dipLag = -1;
    for (int32_t lag = std::max(minLag, 0); lag <= maxLag; ++lag) {
        const float value = normDiff[lag];
        if (best > value) bestLag = lag;
        best = std::min(best, value);
        if (dipLag == -1 && value < kDipThreshold && lag > minLag + 1 &&
            value >= normDiff[lag - 1]) {
            dipLag = lag - 1;
        }
    }

    int32_t lag = 0;
    if (dipLag != -1) {
        lag = dipLag;
    } else if (best < kFallbackThreshold) {
        lag = bestLag;
    } else {
        return std::nullopt;
    }
    if (lag < minLag) return std::nullopt;

    float refined = static_cast<float>(lag);
    if (minLag < lag && lag < maxLag) {
        const float a = normDiff[lag - 1];
        const float b = normDiff[lag];
        const float c = normDiff[lag + 1];
        const float den = 2.0f * (a - 2.0f * b + c);
        if (std::fabs(den) > 1e-6f) refined += std::clamp((a - c) / den, -0.5f, 0.5f);
    }
    const float hz = values.renderRate / std::max(refined, 1.0f);
    if (!(kLowestHz < hz && hz < kHighestHz)) return std::nullopt;
    return PitchPeriod{refined, hz};
}

NoteTarget targetNote(float rawMidi, const CallValues &values) {
    // The candidates run from an octave below the heard octave to the one
    // above it, so the nearest scale note is always among them.
    const float octaveBase = 12.0f * std::floor(rawMidi / 12.0f);
    float nearest = 0.0f;
    float nearestDistance = std::numeric_limits<float>::infinity();
    for (int32_t octave = 0; octave <= 24; octave += 12) {
        for (const int32_t offset : values.scaleOffsets) {
            const float candidate =
                octaveBase + static_cast<float>(octave) + static_cast<float>(offset);
            const float distance = std::fabs(rawMidi - candidate);
            if (distance < nearestDistance) {
                nearest = candidate;
                nearestDistance = distance;
            }
        }
    }

    // Flex: a voice already near the note keeps part of its own intonation;
    // one further away is pulled in, short of the note by half the window.
    float diff = nearest - rawMidi;
    if (values.flexWindow > std::fabs(diff)) {
        diff *= values.flexScale;
    } else if (values.flexWindow > 0.01f) {
        diff += diff > 0.0f ? -values.flexWindow / 2.0f : values.flexWindow / 2.0f;
    }
    return {static_cast<int32_t>(nearest), diff};
}
