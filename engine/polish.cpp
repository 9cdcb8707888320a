#include "engine/polish.h"

#include "engine/dc_blocker.h"
#include "engine/tanh_pair.h"

// State: hpPrevIn, hpPrevOut (shared with the tune module, never cleared).
// Per-call values: polishSideGain (1 + 0.45 × mixPolish) and polishDrive
// (1 + 0.65 × mixPolish).

namespace {

constexpr float kPolishHighPass = 0.988f;

float highPass(float x, float &prevIn, float &prevOut) {
    const float y = (prevOut + x - prevIn) * kPolishHighPass;
    prevIn = x;
    prevOut = y;
    return y;
}

}  // namespace

StereoPair processPolish(EngineState &state, const CallValues &values, StereoPair x) {
    const float yL = highPass(x.l, state.hpPrevIn.l, state.hpPrevOut.l);
    const float yR = highPass(x.r, state.hpPrevIn.r, state.hpPrevOut.r);
    const float mid = (yL + yR) * 0.5f;
    const float side = (yL - yR) * 0.5f * values.polishSideGain;
    return dcBlock(state.polishDcBlocker, values.dcBlockCoef,
                   tanhPair({(mid + side) * values.polishDrive, (mid - side) * values.polishDrive}));
}
