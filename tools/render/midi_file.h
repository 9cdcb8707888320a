// The notes of a render as a Standard MIDI File: format 1, a tempo track and
// one track of notes on channel 1, at the render's timing; optionally a
// further track on the same channel with the sung pitch as pitch bend around
// each note.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/au/orvelin_entries.h"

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

// The sung pitch, in fractional MIDI notes on the notes' scale, at a frame;
// 0 where no pitch was heard.
struct SungPitch {
    int64_t frame = 0;
    float midi = 0.0f;
};

// The bend range the file states (RPN 0) and its bends are scaled to.
inline constexpr int32_t kBendRangeSemitones = 2;
inline constexpr int32_t kBendCentre = 8192;
// Smaller changes than this (about a cent) send no message.
inline constexpr int32_t kBendStepUnits = 40;

// A 14-bit pitch bend at a frame.
struct MidiBend {
    int64_t frame = 0;
    int32_t value = kBendCentre;
};

// While each note sounds, the sung pitch relative to it, clamped to the range:
// a bend whenever the value moves by kBendStepUnits or more (readings
// without a pitch are skipped), and back to the centre at the note's end.
std::vector<MidiBend> bendsAlongNotes(const std::vector<MidiNote> &notes, const std::vector<SungPitch> &sung);

struct MidiFileTiming {
    int32_t ticksPerQuarter = 480;
    double beatsPerMinute = 120.0;
};

// The file's bytes; a bend track (with the range set at its start) when
// `bends` is given.
std::string standardMidiFile(const std::vector<MidiNote> &notes, double sampleRate,
                             const MidiFileTiming &timing, const std::vector<MidiBend> *bends = nullptr);
