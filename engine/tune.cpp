#include "engine/tune.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/pitch_tracker.h"

namespace {

// The newest sample a tap reads, so that its interpolation partner is never
// the sample being written.
constexpr int32_t kTapGap = 4;
constexpr double kShortestGrain = 320.0;
constexpr double kLongestGrain = 1440.0;
// At or below this setting the stage is skipped altogether, so that a
// saturation turned (almost) off leaves the shifted voice undistorted.
constexpr float kSaturationFloor = 0.02f;

float hannWeight(double phase) {
    const auto angle = static_cast<float>(2.0 * std::numbers::pi * phase);
    return 0.5f - 0.5f * std::cos(angle);
}

// Linear interpolation at a fractional position, wrapped into the line.
float readLine(const Buffer &line, double position) {
    const auto length = static_cast<double>(line.size());
    double p = std::fmod(position, length);
    if (p < 0.0) p += length;
    auto i = static_cast<size_t>(p);
    const auto frac = static_cast<float>(p - static_cast<double>(i));
    // A tiny negative remainder plus the length can round up to the length.
    if (i >= line.size()) i -= line.size();
    const size_t next = i + 1 == line.size() ? 0 : i + 1;
    return line[i] * (1.0f - frac) + line[next] * frac;
}

}  // namespace

StereoPair processTune(EngineState &state, const CallValues &values, StereoPair x) {
    const StereoPair y{(state.hpPrevOut.l + x.l - state.hpPrevIn.l) * values.hpCoef,
                       (state.hpPrevOut.r + x.r - state.hpPrevIn.r) * values.hpCoef};
    state.hpPrevIn = x;
    state.hpPrevOut = y;

    // The tracker may move targetRatio and periodEstimate before they are read.
    pitchTrackerPush(state, values, (y.l + y.r) * 0.5f);
    state.smoothRatio += (state.targetRatio - state.smoothRatio) * values.retuneCoef;

    const int32_t w = state.shiftWriteIndex;
    state.shiftBufferL[w] = y.l;
    state.shiftBufferR[w] = y.r;

    const double grain =
        std::clamp(2.0 * static_cast<double>(state.periodEstimate), kShortestGrain, kLongestGrain);
    const double phase1 = state.shiftPhase;
    const double phase2 = std::fmod(phase1 + 0.5, 1.0);
    const float weight1 = hannWeight(phase1);
    const float weight2 = hannWeight(phase2);
    const auto newest = static_cast<double>(w - kTapGap);
    const double read1 = newest - phase1 * grain;
    const double read2 = newest - phase2 * grain;
    StereoPair out{weight1 * readLine(state.shiftBufferL, read1) +
                       weight2 * readLine(state.shiftBufferL, read2),
                   weight1 * readLine(state.shiftBufferR, read1) +
                       weight2 * readLine(state.shiftBufferR, read2)};

    // Each read head moves on by smoothRatio samples per sample: one for the
    // write head, minus the change of phase × grain.
    const double phase = state.shiftPhase + (1.0 - static_cast<double>(state.smoothRatio)) / grain;
    state.shiftPhase = phase - std::floor(phase);
    state.shiftWriteIndex = (w + 1) % static_cast<int32_t>(state.shiftBufferL.size());

    if (values.settings.satAmt > kSaturationFloor) {
        const float drive = values.tuneDrive;
        out.l = std::tanh(drive * out.l) / std::tanh(drive);
        out.r = std::tanh(drive * out.r) / std::tanh(drive);
    }
    return out;
}
