/*
 * Reads the live settings once into a plain snapshot, then turns that snapshot into the
 * coefficients of a render call. The derivation reads no live setting, so a change made meanwhile
 * cannot mix old and new values among them. Times and frequencies are converted with the engine's
 * rate, not the host's raw output rate.
 */
#include "engine/call_values.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/dsp_block.h"

SettingsSnapshot readSettingsSnapshot(const LiveBlock &live) {
    const DspBlock &block = live.dsp;
    SettingsSnapshot s;
    // Only the upper end is limited; a count of zero or less passes through and is treated as
    // bypass in computeCallValues.
    s.rackCount = std::min(live.rackCount.load(), kMaxRackSlots);
#define ORVELIN_READ_SETTING(key, ...) s.key = block.key.load();
    ORVELIN_BYPASS_SETTING(ORVELIN_READ_SETTING)
    ORVELIN_EFFECT_SETTINGS(ORVELIN_READ_SETTING)
#undef ORVELIN_READ_SETTING
    return s;
}

namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

// One-pole coefficient e^(−2π f / r), the constant formed in single precision.
float decayCoef(float hz, float rate) { return std::exp(-kTwoPi * hz / rate); }

// The seven notes of the major or natural minor scale as offsets from −12 to −1, in degree order
// rather than sorted. For root 9 in minor, the root gives 9 − 12 = −3 and the third (9 + 3) mod 12
// − 12 = −12. The second modulo keeps a negative root in range.
std::array<int32_t, 7> scaleOffsetsFor(int32_t rootKey, bool minor) {
    const int32_t m = minor ? 1 : 0;
    const std::array<int32_t, 7> degrees{0, 2, 4 - m, 5, 7, 9 - m, 11 - m};
    std::array<int32_t, 7> offsets{};
    for (size_t i = 0; i < degrees.size(); ++i) {
        const int32_t pitchClass = ((rootKey + degrees[i]) % 12 + 12) % 12;
        offsets[i] = pitchClass - 12;
    }
    return offsets;
}

}  // namespace

CallValues computeCallValues(const SettingsSnapshot &s, double outputSampleRate,
                             const EngineState &state) {
    CallValues v;
    v.settings = s;
    const float r = engineRate(outputSampleRate);
    v.renderRate = r;
    v.rackCountNow = s.rackCount;
    v.bypassNow = s.bypass || s.rackCount <= 0;

    v.transposeRatio = std::pow(2.0f, s.transposeSt / 12.0f);
    // Below 1.5 ms the coefficient is fixed, which also keeps a time of zero out of the division
    // below.
    if (s.retuneMs < 1.5f) {
        v.retuneCoef = 0.035f;
    } else {
        const float retuneSamples = s.retuneMs * 0.001f * r;
        v.retuneCoef = 1.0f - std::exp(-1.0f / retuneSamples);
    }
    v.hpCoef = decayCoef(s.hpfHz, r);
    v.analysisStep = pitchAnalysisStep(r);
    v.analysisFactor = pitchAnalysisFactor(r);
    v.analysisRate = r / static_cast<float>(v.analysisStep) * static_cast<float>(v.analysisFactor);
    if (v.analysisStep > 1) v.pitchLowPass = designPitchLowPass(v.analysisStep);
    // Lags are periods in analysed samples, for pitches from 880 Hz down to 70 Hz: at an analysis
    // rate of 44,100 they run from 50 to 630. The cap of 768 takes hold from 53,760 upwards and
    // raises the lowest pitch that can be found.
    v.minLag = static_cast<int32_t>(v.analysisRate / 880.0f);
    v.maxLag = std::min(static_cast<int32_t>(v.analysisRate / 70.0f), 768);
    v.scaleOffsets = scaleOffsetsFor(s.rootKey, s.scaleMinor);
    v.flexWindow = 0.42f * s.flexAmt;
    v.flexScale = 1.0f - 0.85f * s.flexAmt;
    v.tuneDrive = 1.0f + 1.8f * s.satAmt;
    v.tuneSatNorm = std::tanh(v.tuneDrive);

    v.satDrive = 1.0f + 7.0f * s.satAmt;
    v.satNormInv = 1.0f / std::tanh(0.72f * v.satDrive);
    v.satDryWeight = 1.0f - 0.35f * s.satAmt;
    v.satWetWeight = 0.35f + 0.65f * s.satAmt;
    v.satAsymmetry = 0.08f * s.satAmt;

    v.threshLin = std::pow(10.0f, s.compThreshDb / 20.0f);
    v.makeupLin = std::pow(10.0f, s.compMakeupDb / 20.0f);
    // A ratio of 4 gives −0.75, so an envelope at twice the threshold gets a gain of 2^−0.75,
    // about 0.59. A ratio of 1 gives 0 and leaves the gain at 1.
    v.compExponent = 1.0f / s.compRatio - 1.0f;

    // The delay is kept between 1 and the line's length − 2, which needs a line of at least three
    // samples. The read offset is the same distance taken forwards round the ring: with a length
    // of 1000, a delay of 100 becomes an offset of 900, so no index turns negative.
    const auto preDelayLength = static_cast<int32_t>(state.preDelayL.size());
    float p = s.preDelayMs * 0.001f * r;
    if (p < 1.0f) {
        p = 1.0f;
    } else {
        p = std::min(p, static_cast<float>(preDelayLength - 2));
    }
    v.preDelaySamples = static_cast<int32_t>(p);
    v.preDelayReadOffset = preDelayLength - v.preDelaySamples;
    v.combFeedback = 0.74f + 0.18f * s.reverbMix;
    v.delayFeedback = 0.28f + 0.35f * s.delayMix;
    v.reverbDryWeight = 1.0f - 0.45f * s.reverbMix;

    // A grain lasts 0.45 s, 19,845 samples at 44,100, and halfStep adds up to 0.5 over one grain.
    v.halfGrain = 0.45 * static_cast<double>(r);
    v.halfStep = 0.5 / v.halfGrain;

    v.polishSideGain = 1.0f + 0.45f * s.mixPolish;
    v.polishDrive = 1.0f + 0.65f * s.mixPolish;
    v.phoneHpCoef = decayCoef(360.0f, r);
    // The smoothing weight of a one-pole low-pass is one minus its decay; the high-pass
    // coefficients use the decay itself.
    v.phoneLpCoef = 1.0f - decayCoef(5200.0f, r);

    v.dcBlockCoef = decayCoef(kDcBlockHz, r);

    constexpr std::array<float, 7> kBandHz{90, 200, 440, 950, 2000, 4400, 9200};
    for (size_t k = 0; k < kBandHz.size(); ++k) {
        v.bandCoef[k] = 1.0f - decayCoef(kBandHz[k], r);
    }
    return v;
}
