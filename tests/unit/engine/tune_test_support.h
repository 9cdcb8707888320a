// Shared by the pitch tracker and tune module tests: a fixture that also puts
// back the pitch cells the tracker publishes, per-call values built straight
// from a settings snapshot, the shared test signals and a pitch estimator
// that shares nothing with the tracker under test.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/call_values.h"
#include "tests/support/test_signals.h"
#include "tests/unit/engine/engine_fixture.h"

class TuneEngineTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        savedNote = gDsp.noteMidi.load();
        savedRaw = gDsp.rawMidi.load();
        savedTarget = gDsp.targetMidi.load();
        savedCents = gDsp.cents.load();
    }
    void TearDown() override {
        gDsp.noteMidi = savedNote;
        gDsp.rawMidi = savedRaw;
        gDsp.targetMidi = savedTarget;
        gDsp.cents = savedCents;
        EngineTest::TearDown();
    }

    CallValues valuesFor(const SettingsSnapshot &settings) const {
        return computeCallValues(settings, rate, state);
    }

private:
    int32_t savedNote = -1;
    float savedRaw = 0.0f;
    int32_t savedTarget = 0;
    float savedCents = 0.0f;
};

inline double centsBetween(double hz, double referenceHz) {
    return 1200.0 * std::log2(hz / referenceHz);
}

// Pitch of x[from, from + length) from the peak of the normalised
// autocorrelation between loHz and hiHz, refined by a parabola through the
// peak and its neighbours. Keep the range inside one octave so that the
// period's multiples cannot win; x must run rate / loHz + 2 samples past the
// stretch.
inline double autocorrelationPitch(const std::vector<float> &x, size_t from, size_t length,
                                   double rate, double loHz, double hiHz) {
    const auto lagLo = static_cast<size_t>(rate / hiHz) - 1;
    const auto lagHi = static_cast<size_t>(rate / loHz) + 1;
    std::vector<double> r(lagHi + 2, 0.0);
    for (size_t lag = lagLo; lag <= lagHi + 1; ++lag) {
        double cross = 0.0;
        double energyA = 0.0;
        double energyB = 0.0;
        for (size_t i = from; i < from + length; ++i) {
            const double a = x[i];
            const double b = x[i + lag];
            cross += a * b;
            energyA += a * a;
            energyB += b * b;
        }
        r[lag] = energyA > 0.0 && energyB > 0.0 ? cross / std::sqrt(energyA * energyB) : 0.0;
    }
    size_t peak = lagLo + 1;
    for (size_t lag = lagLo + 1; lag <= lagHi; ++lag) {
        if (r[lag] > r[peak]) peak = lag;
    }
    const double a = r[peak - 1];
    const double b = r[peak];
    const double c = r[peak + 1];
    const double den = a - 2.0 * b + c;
    const double offset = den < 0.0 ? 0.5 * (a - c) / den : 0.0;
    return rate / (static_cast<double>(peak) + offset);
}
