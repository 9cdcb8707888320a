#include "engine/playback_sim.h"

// Placeholder until the module is built: the slot passes the sample through.
StereoPair processPlaybackSim(EngineState &, const CallValues &, StereoPair x) {
    return x;
}
