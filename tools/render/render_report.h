// What orvelin-render tells the user at the end: levels, speed and the notes
// the plug-in heard and sent (the ones --midi writes); and the same readings as JSON lines.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/render/render_options.h"
#include "tools/render/render_session.h"

// "C4", "A#2"; empty outside MIDI notes 0 … 127.
std::string noteName(int midi);

// The sung pitch over a note, in fractional MIDI notes: the mean of the
// readings that fall within it, or nothing when no reading does (a render
// call longer than the note).
std::optional<double> sungPitchOver(const MidiNote &note, const std::vector<MeterFrame> &meters, double sampleRate);

// Whether MIDI notes of `held` (on any channel) sounded over more than half
// of a note heard, or at its onset when it has no length: whether TUNE aimed
// it at a MIDI note rather than by key and scale.
bool heardNoteAimedAtMidi(const MidiNote &heard, const std::vector<MidiInputNote> &held, double sampleRate);

// `tuneInRack`: whether the rack held TUNE, the only module that tracks pitch;
// `targets`: the --target-midi file, if one was given.
std::string renderSummary(const SessionResult &result, bool tuneInRack, const TargetMidi *targets = nullptr);

// One JSON object per render call, with every published reading.
std::string meterJsonLine(const MeterFrame &frame);
