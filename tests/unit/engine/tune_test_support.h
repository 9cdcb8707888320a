// Shared by the pitch tracker and tune module tests: a fixture that also puts
// back the pitch cells the tracker publishes, per-call values built straight
// from a settings snapshot, the shared test signals and a pitch estimator
// that shares nothing with the tracker under test (tests/support).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/call_values.h"
#include "tests/support/pitch_measure.h"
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
