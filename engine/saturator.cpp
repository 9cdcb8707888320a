#include "engine/saturator.h"

// Placeholder until the module is built: the slot passes the sample through.
StereoPair processSaturator(const CallValues &, StereoPair x) {
    return x;
}
