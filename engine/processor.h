// One plug-in instance's processing, whatever format loads it: its engine
// state, the live block it reads settings and rack from and publishes into,
// the note events of its last process call, and that call's readings in
// physical units. A format shell translates its host's calls into these
// functions and nothing else; which live block an instance works with (the
// process-wide one or one of its own) is chosen once, when it is made.
//
// Threads: prepare and activate allocate and belong to the host's setup
// thread; reset, stop-notes and process are real-time (no lock, no
// allocation, no I/O) and belong to the audio thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/dsp_block.h"
#include "engine/engine_state.h"
#include "engine/meter_scale.h"
#include "engine/note_segmenter.h"

// Room for the note events of one process call, which may span many runs.
// A note lasts at least the segmenter's minimum, so this holds well over a
// minute of notes at the shortest; what does not fit is counted and dropped.
inline constexpr size_t kMaxProcessNoteEvents = 4 * kMaxNoteEvents;
// Room for the MIDI messages handed in for one process call; more are
// counted and dropped.
inline constexpr size_t kMaxProcessNotesIn = 1024;

// The readings of the last process call, over all its runs.
struct ProcessorReadings {
    float peakDbLeft = kSilenceDb;
    float peakDbRight = kSilenceDb;
    float rmsDbLeft = kSilenceDb;
    float rmsDbRight = kSilenceDb;
    float gainReductionDb = 0.0f;  // of the last run; 0 or below
    float correlation = 1.0f;      // of the last run, -1 ... 1
    float pitchHz = 0.0f;          // the sung pitch; 0 without a note
    int32_t note = -1;             // the MIDI note heard, -1 for none
    float centsSharp = 0.0f;       // how far the voice is above its note
    bool targetFromMidi = false;   // a held MIDI note chose that note
    std::array<float, kBandCount> bands{};  // smoothed band levels, 0 ... 1
    // Process calls whose output reached full scale on either side. Readers
    // compare it with the count they last saw; it wraps.
    uint32_t clipCount = 0;
};

// A MIDI channel message handed in by the host: the frame within the call
// it belongs to and the message's bytes (unused data bytes 0).
struct NoteInEvent {
    uint32_t frame = 0;
    uint8_t status = 0;
    uint8_t data1 = 0;
    uint8_t data2 = 0;
};

struct Processor {
    explicit Processor(LiveBlock block) : live(block) {}
    Processor(const Processor &) = delete;
    Processor &operator=(const Processor &) = delete;

    LiveBlock live;
    double rate = 44100.0;
    uint32_t largestBlock = 0;  // the longest run handed to the engine
    EngineState engine;
    // For hosts whose buffers overlap across sides (one buffer for every
    // port): the input is copied here before any output is written.
    std::vector<float> runLeft, runRight;

    // Frames relative to the start of the last process call.
    std::array<NoteEvent, kMaxProcessNoteEvents> notesOut{};
    uint32_t notesOutCount = 0;
    uint32_t notesOutDropped = 0;

    // Messages for the next process call, in order of frame.
    std::array<NoteInEvent, kMaxProcessNotesIn> notesIn{};
    uint32_t notesInCount = 0;
    uint32_t notesInDropped = 0;  // since prepare

    ProcessorReadings readings;
};

// Sizes every buffer for `rate` and runs of up to `largestBlock` frames and
// starts from nothing. Allocates.
void processorPrepare(Processor &processor, double rate, uint32_t largestBlock);

// Lets runs grow to `frames` for a host that raised its largest block after
// prepare, without starting over. Allocates when they grow.
void processorAllowBlock(Processor &processor, uint32_t frames);

// Clears the lines and tails and keeps positions and phases; a sounding
// note gets its note-off in the next call, and the MIDI notes held are let
// go. Allocates nothing.
void processorReset(Processor &processor);

// Starts over as a new instance would (settings and rack stay), except that
// a note sounding when it stopped gets its note-off in the first call.
// Allocates.
void processorActivate(Processor &processor);

// Ends the note being sung (the host stopped or deactivated): its note-off
// goes out in the next call; the MIDI notes held are let go and their bends
// centred. Allocates nothing.
void processorStopNotes(Processor &processor);

// Hands a MIDI message to the next process call, to take effect `frame`
// frames into it (at its end when the call is shorter). Messages keep their
// order within a frame. False, with the message dropped and counted, when
// the call already has kMaxProcessNotesIn. Allocates nothing.
bool processorQueueNoteIn(Processor &processor, NoteInEvent event);

// Processes `frames` frames from `inLeft`/`inRight` into `outLeft`/`outRight`
// (the same buffers or others), in runs of at most the largest block, and
// gathers the call's note events and readings. The queued MIDI messages are
// taken at their frames, between runs, and the queue is emptied.
void processorProcess(Processor &processor, const float *inLeft, const float *inRight, float *outLeft,
                      float *outRight, uint32_t frames);
