// One render call's view of the settings: a single reading of the rack count
// and every settings field, and every coefficient derived from it. Computed
// once at the top of the call; the per-sample loop does arithmetic only.
#pragma once

#include <array>
#include <cstdint>

#include "engine/dsp_block.h"
#include "engine/engine_state.h"
#include "engine/pitch_decimation.h"
#include "engine/settings_table.h"

// The bypass switch first, then the other settings in the table's order.
struct SettingsSnapshot {
    int32_t rackCount = 0;  // already limited to at most 8
#define ORVELIN_SNAPSHOT_FIELD(key, kind, lower, upper, byDefault, ...) \
    SettingValue<SettingKind::kind> key = static_cast<SettingValue<SettingKind::kind>>(byDefault);
    ORVELIN_BYPASS_SETTING(ORVELIN_SNAPSHOT_FIELD)
    ORVELIN_EFFECT_SETTINGS(ORVELIN_SNAPSHOT_FIELD)
#undef ORVELIN_SNAPSHOT_FIELD
};

// Reads the rack count and the settings of a live block, each exactly once,
// in the order the render relies on.
SettingsSnapshot readSettingsSnapshot(const LiveBlock &live);

struct CallValues {
    SettingsSnapshot settings;
    // Where this call's pitch readings are published: the live block it
    // read, which the render sets (a module driven alone publishes into the
    // process-wide block).
    DspBlock *published = &gDsp;
    float renderRate = 44100.0f;
    int32_t rackCountNow = 0;
    bool bypassNow = false;

    // Pitch tracker and tune module.
    float transposeRatio = 1.0f;
    float retuneCoef = 0.035f;
    float hpCoef = 0.0f;
    // The tracker's lags count analysed samples: every analysisStep-th one
    // of the low-passed voice, at analysisRate (the render rate below 88.2
    // kHz, where the step is 1 and the low-pass is not used).
    int32_t analysisStep = 1;
    // Below 22.05 kHz: analysed samples per render sample (see
    // pitchAnalysisFactor); 1 otherwise.
    int32_t analysisFactor = 1;
    float analysisRate = 44100.0f;
    PitchLowPass pitchLowPass{};
    int32_t minLag = 0;
    int32_t maxLag = 0;
    std::array<int32_t, 7> scaleOffsets{};
    float flexWindow = 0.0f;
    float flexScale = 1.0f;
    float tuneDrive = 1.0f;
    float tuneSatNorm = 1.0f;  // tanh(tuneDrive): the stage's full-scale output

    // Saturator.
    float satDrive = 1.0f;
    float satNormInv = 1.0f;
    float satDryWeight = 1.0f;
    float satWetWeight = 0.35f;
    float satAsymmetry = 0.0f;

    // Compressor.
    float threshLin = 1.0f;
    float makeupLin = 1.0f;
    float compExponent = 0.0f;

    // Reverb and echo.
    int32_t preDelaySamples = 1;
    int32_t preDelayReadOffset = 0;
    float combFeedback = 0.74f;
    float delayFeedback = 0.28f;
    float reverbDryWeight = 1.0f;

    // Half-time.
    double halfGrain = 0.0;
    double halfStep = 0.0;

    // Polish and playback simulation.
    float polishSideGain = 1.0f;
    float polishDrive = 1.0f;
    float phoneHpCoef = 0.0f;
    float phoneLpCoef = 0.0f;

    // The DC blockers after the saturation stages.
    float dcBlockCoef = 1.0f;

    // Band analysis.
    std::array<float, 7> bandCoef{};
};

// Derives every per-call value from one snapshot and the host's output rate.
// The pre-delay values depend on the length of the instance's pre-delay line.
CallValues computeCallValues(const SettingsSnapshot &settings, double outputSampleRate,
                             const EngineState &state);
