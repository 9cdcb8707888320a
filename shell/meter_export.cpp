#include "shell/meter_export.h"

#include "engine/dsp_block.h"

extern "C" int OrvelinVarovReadMeters(OrvelinVarovMeters *meters, size_t size) {
    if (meters == nullptr || size != sizeof(OrvelinVarovMeters)) return 1;
    meters->peakDb = gDsp.peakDb.load();
    meters->rmsDb = gDsp.rmsDb.load();
    meters->grDb = gDsp.grDb.load();
    meters->peakL = gDsp.peakL.load();
    meters->peakR = gDsp.peakR.load();
    meters->phaseCorr = gDsp.phaseCorr.load();
    meters->noteMidi = gDsp.noteMidi.load();
    meters->rawMidi = gDsp.rawMidi.load();
    meters->targetMidi = gDsp.targetMidi.load();
    meters->cents = gDsp.cents.load();
    for (size_t b = 0; b < 8; ++b) meters->bands[b] = gDsp.bands[b].load();
    return 0;
}
