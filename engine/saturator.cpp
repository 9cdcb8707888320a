#include "engine/saturator.h"

#include "engine/dc_blocker.h"
#include "engine/tanh_pair.h"

// Per-call values: satDrive, satNormInv, satDryWeight, satWetWeight and
// satAsymmetry, all derived from `satAmt` (see CallValues), and dcBlockCoef.
// State: the DC blocker's memory.

namespace {

float driven(const CallValues &v, float x) { return (x + v.satAsymmetry * x * x) * v.satDrive; }

float blend(const CallValues &v, float x, float shaped) {
    return x * v.satDryWeight + shaped * v.satNormInv * 0.88f * v.satWetWeight;
}

}  // namespace

StereoPair saturatorCurve(const CallValues &values, StereoPair x) {
    const StereoPair shaped = tanhPair({driven(values, x.l), driven(values, x.r)});
    return {blend(values, x.l, shaped.l), blend(values, x.r, shaped.r)};
}

StereoPair processSaturator(EngineState &state, const CallValues &values, StereoPair x) {
    return dcBlock(state.satDcBlocker, values.dcBlockCoef, saturatorCurve(values, x));
}
