// The DC blockers after the stages that bend a lopsided voice: the filter's
// response, and the rack's output carrying no offset of its own.
#include "engine/dc_blocker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "engine/call_values.h"
#include "tests/unit/engine/engine_fixture.h"
#include "tests/support/sung_melody.h"
#include "tests/support/test_signals.h"

namespace {

// A fourth-order Butterworth low-pass at 20 Hz, in double precision.
std::vector<double> below20Hz(const std::vector<float> &x, double rate) {
    const double w = 2.0 * std::numbers::pi * 20.0 / rate;
    std::vector<double> y(x.begin(), x.end());
    // Two biquad sections with the Butterworth Qs of the fourth order.
    for (const double q : {0.5411961, 1.3065630}) {
        const double alpha = std::sin(w) / (2.0 * q);
        const double cosW = std::cos(w);
        const double a0 = 1.0 + alpha;
        const double b0 = (1.0 - cosW) / 2.0 / a0, b1 = (1.0 - cosW) / a0, b2 = b0;
        const double a1 = -2.0 * cosW / a0, a2 = (1.0 - alpha) / a0;
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
        for (double &v : y) {
            const double out = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = v;
            y2 = y1;
            y1 = out;
            v = out;
        }
    }
    return y;
}

// The share of a signal's energy below 20 Hz.
double shareBelow20Hz(const std::vector<float> &x, double rate) {
    const std::vector<double> low = below20Hz(x, rate);
    double lowEnergy = 0.0;
    double all = 0.0;
    for (size_t i = 0; i < x.size(); ++i) {
        lowEnergy += low[i] * low[i];
        all += static_cast<double>(x[i]) * x[i];
    }
    return lowEnergy / all;
}

// A sung line whose every cycle is lopsided, as vowels are: each sample
// squared against the line's envelope tilts every cycle one way, and what
// that puts below 20 Hz is taken out again, so the input has no offset.
std::vector<float> lopsidedVoice(double rate, float peak) {
    std::vector<float> x = makeSungMelody(rate).samples;
    float envelope = 0.0f;
    for (float &v : x) {
        envelope = std::max(std::fabs(v), envelope * 0.999f);
        v += 0.6f * v * v / std::max(envelope, 1e-6f);
    }
    const std::vector<double> offset = below20Hz(x, rate);
    float largest = 0.0f;
    for (size_t i = 0; i < x.size(); ++i) {
        x[i] -= static_cast<float>(offset[i]);
        largest = std::max(largest, std::fabs(x[i]));
    }
    for (float &v : x) v *= peak / largest;
    return x;
}

double mean(const std::vector<float> &x) {
    double sum = 0.0;
    for (const float v : x) sum += v;
    return sum / static_cast<double>(x.size());
}

}  // namespace

// A one-pole high-pass at 5 Hz: no DC through, the voice's range untouched.
TEST(DcBlocker, PassesTheVoiceAndStopsTheOffset) {
    constexpr double kRate = 44100.0;
    const float coef = computeCallValues(SettingsSnapshot{}, kRate, EngineState{}).dcBlockCoef;
    struct Case {
        double hz;
        double gain;
        double tolerance;
    };
    for (const Case c : {Case{0.0, 0.0, 1e-4}, Case{5.0, std::sqrt(0.5), 0.01}, Case{85.0, 0.9983, 0.001},
                         Case{1000.0, 1.0, 0.001}}) {
        SCOPED_TRACE(c.hz);
        const auto frames = static_cast<size_t>(4 * kRate);
        std::vector<float> tone = c.hz == 0.0 ? std::vector<float>(frames, 0.5f) : sineWave(c.hz, kRate, frames, 0.5f);
        DcBlocker blocker;
        std::vector<float> right = tone;
        dcBlockRun(blocker, coef, tone.data(), right.data(), static_cast<uint32_t>(tone.size()));
        // The last second, long after the start's step has died away.
        double peak = 0.0;
        for (size_t i = tone.size() - static_cast<size_t>(kRate); i < tone.size(); ++i) {
            peak = std::max(peak, static_cast<double>(std::fabs(tone[i])));
        }
        EXPECT_NEAR(peak / 0.5, c.gain, c.tolerance);
        EXPECT_EQ(tone, right);
    }
}

class RackOffset : public EngineTest {};

// Each rack that bends the voice hands on no offset of its own: below 20 Hz
// the output carries under 0.5 % of its energy, and its mean stays within
// 0.001, at 44.1 and 192 kHz. A voice pushed past full scale goes through the
// racks that bring it back under it (elsewhere the render's final clamp cuts
// it, lopsided, and that offset is the input's own doing).
TEST_F(RackOffset, NoRackMovesTheMean) {
    const std::vector<RackKind> defaultRack{RackKind::Tune, RackKind::Comp, RackKind::Reverb};
    const std::vector<RackKind> everyModule{RackKind::Tune,     RackKind::Comp, RackKind::Saturacja, RackKind::Reverb,
                                            RackKind::Halftime, RackKind::Mix,  RackKind::Meter};
    struct Case {
        const char *name;
        std::vector<RackKind> rack;
        double rate;
        float peak;
    };
    const std::vector<Case> cases{
        {"TUNE", {RackKind::Tune}, 44100.0, 0.4f},
        {"SATURACJA", {RackKind::Saturacja}, 44100.0, 0.4f},
        {"COMP", {RackKind::Comp}, 44100.0, 0.4f},
        {"MIX", {RackKind::Mix}, 44100.0, 0.4f},
        {"TUNE, COMP, REVERB", defaultRack, 44100.0, 0.4f},
        {"every module", everyModule, 44100.0, 0.4f},
        {"TUNE, COMP, REVERB", defaultRack, 192000.0, 0.4f},
        {"every module", everyModule, 192000.0, 0.4f},
        {"TUNE, COMP, REVERB", defaultRack, 44100.0, 2.7f},
        {"every module", everyModule, 44100.0, 2.7f},
    };
    gDsp.satAmt = 0.6f;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.rate) + " Hz, peak " + std::to_string(c.peak));
        const std::vector<float> voice = lopsidedVoice(c.rate, c.peak);
        ASSERT_LT(std::fabs(mean(voice)), 0.001);
        ASSERT_LT(shareBelow20Hz(voice, c.rate), 0.002);
        setRack(c.rack);
        rate = c.rate;
        state = EngineState{};
        engineInit(state, rate, 4096);
        StereoSignal signal{voice, voice};
        render(signal);
        EXPECT_LT(std::fabs(mean(signal.left)), 0.001);
        EXPECT_LT(shareBelow20Hz(signal.left, rate), 0.005);
    }
}
