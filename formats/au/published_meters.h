// The readings a live block published, copied into the exported meter
// record: each cell with one atomic load. The bands are read on their own,
// so a reader that may send nothing need not touch them.
#pragma once

#include "engine/dsp_block.h"
#include "engine/meter_scale.h"
#include "formats/au/orvelin_entries.h"

static_assert(sizeof(OrvelinVarovMeters::bands) / sizeof(float) == kBandCount);

inline void readPublishedMeters(const DspBlock &block, OrvelinVarovMeters &meters) {
    meters.peakDb = block.peakDb.load();
    meters.rmsDb = block.rmsDb.load();
    meters.grDb = block.grDb.load();
    meters.peakL = block.peakL.load();
    meters.peakR = block.peakR.load();
    meters.phaseCorr = block.phaseCorr.load();
    meters.noteMidi = block.noteMidi.load();
    meters.rawMidi = block.rawMidi.load();
    meters.targetMidi = block.targetMidi.load();
    meters.cents = block.cents.load();
}

inline void readPublishedBands(const DspBlock &block, OrvelinVarovMeters &meters) {
    for (size_t b = 0; b < kBandCount; ++b) meters.bands[b] = block.bands[b].load();
}
