#include "engine/halftime.h"

// Placeholder until the module is built: the slot passes the sample through.
StereoPair processHalftime(EngineState &, const CallValues &, StereoPair x) {
    return x;
}
