#include "engine/reverb.h"

// Placeholder until the module is built: the slot passes the sample through.
StereoPair processReverb(EngineState &, const CallValues &, StereoPair x) {
    return x;
}
