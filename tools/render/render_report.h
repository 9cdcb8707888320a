// What orvelin-render tells the user at the end: levels, speed and the notes
// the plug-in heard and sent (the ones --midi writes); and the same readings as JSON lines.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/render/render_session.h"

// "C4", "A#2"; empty outside MIDI notes 0 … 127.
std::string noteName(int midi);

// The sung pitch over a note, in fractional MIDI notes: the mean of the
// readings that fall within it, or nothing when no reading does (a render
// call longer than the note).
std::optional<double> sungPitchOver(const MidiNote &note, const std::vector<MeterFrame> &meters, double sampleRate);

// `tuneInRack`: whether the rack held TUNE, the only module that tracks pitch.
std::string renderSummary(const SessionResult &result, bool tuneInRack);

// One JSON object per render call, with every published reading.
std::string meterJsonLine(const MeterFrame &frame);
