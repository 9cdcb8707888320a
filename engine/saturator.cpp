#include "engine/saturator.h"

#include <cmath>

namespace {

// Per-call values: satDrive, satNormInv, satDryWeight, satWetWeight and
// satAsymmetry, all derived from `satAmt` (see CallValues).

float saturate(const CallValues &v, float x) {
    const float shaped = std::tanh((x + v.satAsymmetry * x * x) * v.satDrive);
    return x * v.satDryWeight + shaped * v.satNormInv * 0.88f * v.satWetWeight;
}

}  // namespace

StereoPair processSaturator(const CallValues &values, StereoPair x) {
    return {saturate(values, x.l), saturate(values, x.r)};
}
