#include "engine/polish.h"

// Placeholder until the module is built: the slot passes the sample through.
StereoPair processPolish(EngineState &, const CallValues &, StereoPair x) {
    return x;
}
