// The notes of a render as a Standard MIDI File: format 1, a tempo track and
// one track of notes on channel 1, at the render's timing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/orvelin_entries.h"

// A note in render frames from the start of the input.
struct MidiNote {
    int32_t note = 0;
    int32_t velocity = 0;
    int64_t onset = 0;
    int64_t end = 0;
};

// Gathers the note events of successive render calls into notes, each at
// its event's frame less its lateness.
struct NoteTrack {
    std::vector<MidiNote> notes;
    bool sounding = false;

    void take(const OrvelinVarovNoteEvent *events, size_t count, int64_t callStart);
    // Ends a note still sounding at `endFrame`.
    void finish(int64_t endFrame);
};

struct MidiFileTiming {
    int32_t ticksPerQuarter = 480;
    double beatsPerMinute = 120.0;
};

// The file's bytes.
std::string standardMidiFile(const std::vector<MidiNote> &notes, double sampleRate,
                             const MidiFileTiming &timing);
