// What orvelin-render tells the user at the end: levels, speed and the notes
// the tracker heard and corrected to; and the same readings as JSON lines.
#pragma once

#include <string>
#include <vector>

#include "host/render_session.h"

// "C4", "A#2"; empty outside MIDI notes 0 … 127.
std::string noteName(int midi);

// A stretch of time during which the tracker held one target note.
struct HeardNote {
    double start = 0.0;
    double end = 0.0;
    int target = 0;
    double heardMidi = 0.0;  // mean detected pitch over the stretch
};

// Stretches shorter than `minimumSeconds` are dropped.
std::vector<HeardNote> heardNotes(const std::vector<MeterFrame> &meters, double minimumSeconds = 0.08);

// `tuneInRack`: whether the rack held TUNE, the only module that tracks pitch.
std::string renderSummary(const SessionResult &result, bool tuneInRack);

// One JSON object per render call, with every published reading.
std::string meterJsonLine(const MeterFrame &frame);
