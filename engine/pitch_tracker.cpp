#include "engine/pitch_tracker.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/cpu_dispatch.h"
#include "engine/dsp_block.h"

namespace {

constexpr int32_t kHop = 192;

// The gate and the difference function read the oldest 512 samples of the
// window; the window reaches maxLag + 514 back so that every lag still lands
// inside it. maxLag never exceeds 768 (70 Hz at 53.76 kHz; from 88.2 kHz on
// the ring holds a rate near 44.1–48 kHz), which fixes the local arrays at
// 1282 and 769 floats.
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

// Lags computed side by side. Each lag still sums its 256 terms in order of
// j, exactly as one lag at a time would, so the result is bit for bit the
// same; working on a block of neighbouring lags turns the inner loop into
// independent lanes that vectorise (a single running sum cannot be, without
// reordering the additions). On x86 the widest vectors the processor offers
// are picked once when the library loads; 64-bit ARM works in NEON's four
// lanes. Lanes never mix, so every choice gives the same sums.
//
// The lags are computed a chunk at a time, shortest first, and the search
// stops at the chunk where the first dip shows: a voice at 200 Hz needs the
// first 256 lags, not all 630 of a 70 Hz floor at 44.1 kHz.
constexpr int32_t kLagChunk = 64;
using DifferenceArray = std::array<float, kLongestLag + kLagChunk>;
// Zero padding lets the last chunk run past maxLag without a remainder
// loop; the extra lags are computed and ignored.
using PaddedWindow = std::array<float, kLongestWindow + kLagChunk>;

// d(τ) for τ = first … first + kLagChunk − 1 into difference[τ − 1]: the sum
// over the even j of the first 512 samples of (window[j] − window[j + τ])².
using Lanes4 = float __attribute__((vector_size(16)));

template <typename Lanes>
[[gnu::always_inline]] inline void differenceInLanes(const PaddedWindow &padded, int32_t first,
                                                     DifferenceArray &difference) {
    constexpr auto kLanes = static_cast<int32_t>(sizeof(Lanes) / sizeof(float));
    // Eight running sums keep the adder busy without running out of registers.
    constexpr int32_t kVectors = std::min(8, kLagChunk / kLanes);
    constexpr int32_t kLagBlock = kLanes * kVectors;
    static_assert(kLagChunk % kLagBlock == 0);
    for (int32_t block = first; block < first + kLagChunk; block += kLagBlock) {
        Lanes sums[kVectors] = {};
        for (int32_t j = 0; j < kGateLength; j += 2) {
            const float head = padded[static_cast<size_t>(j)];
            const float *lagged = padded.data() + j + block;
            for (int32_t v = 0; v < kVectors; ++v) {
                Lanes delta;
                std::memcpy(&delta, lagged + v * kLanes, sizeof delta);
                delta = head - delta;
                sums[v] += delta * delta;
            }
        }
        std::memcpy(difference.data() + (block - 1), sums, sizeof sums);
    }
}

#if ORVELIN_LOAD_TIME_DISPATCH
using Lanes8 = float __attribute__((vector_size(32)));
using Lanes16 = float __attribute__((vector_size(64)));

using DifferenceFunction = void (*)(const PaddedWindow &, int32_t, DifferenceArray &);

void differenceSse(const PaddedWindow &padded, int32_t first, DifferenceArray &difference) {
    differenceInLanes<Lanes4>(padded, first, difference);
}

__attribute__((target("avx2"))) void differenceAvx2(const PaddedWindow &padded, int32_t first,
                                                    DifferenceArray &difference) {
    differenceInLanes<Lanes8>(padded, first, difference);
}

__attribute__((target("avx512f"))) void differenceAvx512(const PaddedWindow &padded,
                                                         int32_t first,
                                                         DifferenceArray &difference) {
    differenceInLanes<Lanes16>(padded, first, difference);
}

DifferenceFunction chooseDifferenceFunction() {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return &differenceAvx512;
    if (__builtin_cpu_supports("avx2")) return &differenceAvx2;
    return &differenceSse;
}

// Chosen at load time, so the render never runs a one-time initialisation.
const DifferenceFunction differenceFunction = chooseDifferenceFunction();
#else
void differenceFunction(const PaddedWindow &padded, int32_t first, DifferenceArray &difference) {
    differenceInLanes<Lanes4>(padded, first, difference);
}
#endif

// One analysed sample into the ring; every kHop-th is analysed.
void hear(EngineState &state, const CallValues &values, float heard) {
    const auto length = static_cast<int32_t>(state.pitchRing.size());
    if (length > 0) {
        state.pitchRing[state.pitchRingIndex] = heard;
        if (++state.pitchRingIndex >= length) state.pitchRingIndex = 0;
    }
    const int32_t old = state.pitchHopCount;
    state.pitchHopCount = old + 1;
    if (old >= kHop - 1) {
        state.pitchHopCount = 0;
        analyse(state, values);
    }
}

}  // namespace

void pitchTrackerPush(EngineState &state, const CallValues &values, float mono) {
    noteSegmenterCountFrame(state.notes);
    if (values.analysisFactor > 1) {
        const float previous = state.pitchPrevious;
        state.pitchPrevious = mono;
        const auto factor = static_cast<float>(values.analysisFactor);
        for (int32_t k = 1; k <= values.analysisFactor; ++k) {
            hear(state, values, previous + (mono - previous) * (static_cast<float>(k) / factor));
        }
        return;
    }
    float heard = mono;
    if (values.analysisStep > 1) {
        heard = pitchLowPassStep(state.pitchLowPass, values.pitchLowPass, mono);
        if (++state.pitchStepCount < values.analysisStep) return;
        state.pitchStepCount = 0;
    }
    hear(state, values, heard);
}

namespace {

// The note the output sings: the note aimed at moved by the transposition.
// The segmenter places it by the sung pitch, which lies near a scale note;
// a note a held MIDI key chose is sung whatever the voice sang, maybe notes
// away from it, so there it hears the output's pitch: the voice moved by
// the correction.
NoteDecision voicedDecision(const CallValues &values, float rawMidi, const NoteTarget &target, float rms) {
    const float transpose = values.settings.transposeSt;
    const auto note = static_cast<int32_t>(std::lround(static_cast<float>(target.note) + transpose));
    const float pitch = target.fromMidi ? rawMidi + target.diff : rawMidi;
    return {true, std::clamp(note, 0, 127), pitch + transpose, rms};
}

// Decisions come every kHop analysed samples; each stands for the middle of
// the samples the difference function compared (the gate's 512 and about
// half a period more), which lies this far behind the newest one.
DecisionTiming decisionTiming(const CallValues &values, int32_t windowLength) {
    const int32_t hopFrames = kHop * values.analysisStep / values.analysisFactor;
    const double minimum = kMinimumNoteSeconds * static_cast<double>(values.renderRate) / hopFrames;
    return {hopFrames, (windowLength - kGateLength / 2 - 128) * values.analysisStep / values.analysisFactor,
            std::max(1, static_cast<int32_t>(std::ceil(minimum)))};
}

NoteDecision onHit(EngineState &state, const CallValues &values, PitchPeriod period) {
    state.missCount = 0;
    // The shifter's grain counts render samples.
    const float renderLag =
        period.lag * static_cast<float>(values.analysisStep) / static_cast<float>(values.analysisFactor);
    state.periodEstimate = 0.65f * state.periodEstimate + 0.35f * renderLag;
    const float rawMidi = 12.0f * std::log2(period.hz / 440.0f) + 69.0f;
    const NoteTarget target = aimedNote(rawMidi, values, state.heldNotes);
    state.targetRatio =
        std::clamp(std::pow(2.0f, target.diff / 12.0f) * values.transposeRatio, 0.5f, 2.0f);
    DspBlock &published = *values.published;
    published.noteMidi.store(target.note);
    published.rawMidi.store(rawMidi);
    published.targetMidi.store(target.note);
    published.cents.store(100.0f * target.diff);
    published.targetFromMidi.store(target.fromMidi);
    return voicedDecision(values, rawMidi, target, period.rms);
}

void onMiss(EngineState &state, const CallValues &values) {
    const int32_t old = state.missCount;
    // Saturates instead of overflowing after months of silence; every count
    // past the thresholds behaves the same.
    if (old < std::numeric_limits<int32_t>::max()) state.missCount = old + 1;
    if (old >= kHeldMisses) {
        state.targetRatio = values.transposeRatio;
        values.published->cents.store(0.0f);
    }
    if (old >= kShownMisses) {
        values.published->noteMidi.store(-1);
        values.published->rawMidi.store(0.0f);
        values.published->targetFromMidi.store(false);
    }
}

void analyse(EngineState &state, const CallValues &values) {
    if (state.pitchRing.size() < kPitchRingLength) {
        onMiss(state, values);
        return;
    }
    const auto length = static_cast<int32_t>(state.pitchRing.size());
    const int32_t windowLength = std::clamp(values.maxLag, 0, kLongestLag) + kWindowMargin;
    std::array<float, kLongestWindow> window;
    // The newest windowLength samples, oldest first: the part of the ring
    // after the write position, then the part before it.
    const int32_t oldest = (state.pitchRingIndex - windowLength + length) % length;
    const int32_t firstPart = std::min(windowLength, length - oldest);
    const float *ring = state.pitchRing.data();
    std::copy(ring + oldest, ring + oldest + firstPart, window.begin());
    std::copy(ring, ring + (windowLength - firstPart), window.begin() + firstPart);
    const std::optional<PitchPeriod> period =
        findPitchPeriod(std::span<const float>(window.data(), windowLength), values);
    NoteDecision decision;
    if (period) {
        decision = onHit(state, values, *period);
    } else {
        onMiss(state, values);
    }
    noteSegmenterDecide(state.notes, decision, decisionTiming(values, windowLength));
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
    const float rms = std::sqrt(energy / static_cast<float>(kGateLength));
    if (kGateRms > rms) return std::nullopt;

    // Cumulative-mean normalised difference; d′(0) is 1 by definition.
    alignas(64) PaddedWindow padded{};
    std::copy_n(window.begin(), maxLag + kWindowMargin, padded.begin());
    alignas(64) DifferenceArray difference;
    std::array<float, kLongestLag + 1> normDiff;
    normDiff[0] = 1.0f;
    float runningSum = 0.0f;

    // The first dip is taken where the falling curve turns, so a strong
    // sub-harmonic further out cannot win over the true period. The search
    // looks at lags from minLag on; the lowest value seen is the fallback.
    float best = 1.0f;
    int32_t bestLag = -1;
    int32_t dipLag = -1;
    const int32_t firstSearched = std::max(minLag, 0);
    for (int32_t first = 1; first <= maxLag && dipLag == -1; first += kLagChunk) {
        differenceFunction(padded, first, difference);
        const int32_t last = std::min(first + kLagChunk - 1, maxLag);
        for (int32_t lag = first; lag <= last; ++lag) {
            const float diff = difference[static_cast<size_t>(lag - 1)];
            runningSum += diff;
            normDiff[lag] = runningSum > 1e-10f ? diff * static_cast<float>(lag) / runningSum : 1.0f;
        }
        for (int32_t lag = std::max(first == 1 ? 0 : first, firstSearched); lag <= last; ++lag) {
            const float value = normDiff[lag];
            if (best > value) bestLag = lag;
            best = std::min(best, value);
            if (value < kDipThreshold && lag > minLag + 1 && value >= normDiff[lag - 1]) {
                dipLag = lag - 1;
                break;
            }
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
    const float hz = values.analysisRate / std::max(refined, 1.0f);
    if (!(kLowestHz < hz && hz < kHighestHz)) return std::nullopt;
    return PitchPeriod{refined, hz, rms};
}

namespace {

// The nearest of the candidates octaveBase + octave + offset for the heard
// octave and its two neighbours: the one met first on an exact tie.
template <typename Offsets>
float nearestCandidate(float rawMidi, const Offsets &offsets) {
    const float octaveBase = 12.0f * std::floor(rawMidi / 12.0f);
    float nearest = 0.0f;
    float nearestDistance = std::numeric_limits<float>::infinity();
    for (int32_t octave = 0; octave <= 24; octave += 12) {
        for (const int32_t offset : offsets) {
            const float candidate =
                octaveBase + static_cast<float>(octave) + static_cast<float>(offset);
            const float distance = std::fabs(rawMidi - candidate);
            if (distance < nearestDistance) {
                nearest = candidate;
                nearestDistance = distance;
            }
        }
    }
    return nearest;
}

// Flex: a voice already near the note keeps part of its own intonation;
// one further away is pulled in, short of the note by half the window.
float flexed(float diff, const CallValues &values) {
    if (values.flexWindow > std::fabs(diff)) {
        diff *= values.flexScale;
    } else if (values.flexWindow > 0.01f) {
        diff += diff > 0.0f ? -values.flexWindow / 2.0f : values.flexWindow / 2.0f;
    }
    return diff;
}

// The pitch classes set in `classes`, as offsets from C.
struct PitchClassOffsets {
    std::array<int32_t, 12> offsets{};
    int32_t count = 0;

    explicit PitchClassOffsets(uint32_t classes) {
        for (int32_t c = 0; c < 12; ++c) {
            if ((classes >> c) & 1u) offsets[static_cast<size_t>(count++)] = c;
        }
    }
    const int32_t *begin() const { return offsets.data(); }
    const int32_t *end() const { return offsets.data() + count; }
};

}  // namespace

NoteTarget targetNote(float rawMidi, const CallValues &values) {
    // The candidates run from an octave below the heard octave to the one
    // above it, so the nearest scale note is always among them.
    const float nearest = nearestCandidate(rawMidi, values.scaleOffsets);
    return {static_cast<int32_t>(nearest), flexed(nearest - rawMidi, values)};
}

NoteTarget aimedNote(float rawMidi, const CallValues &values, const HeldNotes &held) {
    const auto mode = static_cast<MidiMode>(values.settings.midiMode);
    if (mode == MidiMode::Off || held.count == 0) return targetNote(rawMidi, values);
    float nearest = 0.0f;
    if (mode == MidiMode::Chord) {
        nearest = nearestCandidate(rawMidi, PitchClassOffsets(heldNotesPitchClasses(held)));
    } else {
        // The newest key, moved by whole octaves to the one nearest the
        // voice (the lower on a tie).
        const auto key = static_cast<float>(heldNotesNewest(held));
        nearest = key + 12.0f * std::ceil((rawMidi - key) / 12.0f - 0.5f);
    }
    const float aimedAt = nearest + heldNotesBendSemitones(held);
    return {static_cast<int32_t>(nearest), flexed(aimedAt - rawMidi, values), true};
}
