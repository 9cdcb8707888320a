#include "engine/tune.h"

// Placeholder until the module is built: the slot passes the sample through.
StereoPair processTune(EngineState &, const CallValues &, StereoPair x) {
    return x;
}
