#include "engine/compressor.h"

// Placeholder until the module is built: the slot passes the sample through.
StereoPair processCompressor(EngineState &, const CallValues &, StereoPair x, float &) {
    return x;
}
