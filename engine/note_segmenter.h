// Note segmenter: turns the pitch tracker's decisions (one per analysis hop,
// 192 analysed samples, about 4.35 ms) into the notes a listener hears, as
// note-on and note-off events. Each decision is voiced or not, with the note
// the output sings (the scale note plus the transposition) and the sung pitch
// in fractional semitones. A note starts when the voice has held one note for
// kMinimumNoteSeconds: its onset is where the voice began after silence, or,
// coming from another note, halfway through the passage between the last
// decision of that note and the first of the new one (the middle of a slide).
// It ends when the voice has been silent, or on another note, for as long.
// Anything shorter (a scoop, a note crossed in a slide, an octave error, a
// missed detection) never becomes a note and never ends one. Hysteresis: a
// pitch leaves the sounding note only when it lies kHysteresisSemitones / 2
// past the midpoint to the neighbouring note, so vibrato at a boundary stays
// one note. So a note lasts at least the minimum, and an event is known only
// after it: each event carries the frame of the render call it was emitted in
// and how many frames earlier the moment it stands for lay, so an offline
// writer can place the onset where the note began while a live output sends
// it when it is known. Real-time: fixed-size state, no allocation.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr double kMinimumNoteSeconds = 0.06;
inline constexpr float kHysteresisSemitones = 0.3f;
inline constexpr size_t kMaxNoteEvents = 256;

struct NoteEvent {
    uint32_t frame = 0;     // within the render call that emitted it
    uint32_t lateness = 0;  // frames from the moment it stands for to `frame`
    uint8_t note = 0;
    uint8_t velocity = 0;  // 0: note-off
};

// One decision of the tracker. `note` is the MIDI note heard (0..127) and
// `pitch` the sung pitch on the same scale, both meaningful when voiced;
// `level` is the RMS of the analysed window.
struct NoteDecision {
    bool voiced = false;
    int32_t note = 0;
    float pitch = 0.0f;
    float level = 0.0f;
};

// How decisions map to render frames: the frames between two decisions, and
// how far behind the newest frame the analysed window's middle lies.
struct DecisionTiming {
    int32_t hopFrames = 192;
    int32_t delayFrames = 0;
    int32_t minimumDecisions = 14;
};

// A note heard on the way from the sounding note to another, and where.
struct PassageNote {
    int32_t note = 0;
    int64_t first = 0;
};

struct NoteSegmenter {
    int32_t sounding = -1;   // the note being held, -1 for none
    int32_t pendingOff = -1; // a note ended outside the render, sent next call

    // The run of equal decisions now being heard (-1: silence).
    int32_t candidate = -1;
    int32_t candidateDecisions = 0;
    int64_t candidateStart = 0;
    float candidatePeak = 0.0f;

    // Moments in frames since the segmenter started: where the voice began
    // after the last silence as long as a note (-1: none yet), where the
    // first silence after the sounding note began, and the last decision of
    // the sounding (or last) note.
    int64_t voicedStart = -1;
    int64_t silenceStart = -1;
    int64_t lastNoteMoment = -1;
    int32_t silentDecisions = 0;
    // The notes met since the sounding note was left, each where first heard.
    std::array<PassageNote, 8> passage{};
    int32_t passageCount = 0;

    int64_t framesHeard = 0;
    uint32_t callFrames = 0;
    uint32_t eventCount = 0;
    uint32_t droppedEvents = 0;
    std::array<NoteEvent, kMaxNoteEvents> events{};
};

// Every decision forgotten and the sounding note, if any, left for the next
// call's note-off: for a new or reset instance, at activation and when the
// host stops. Allocates nothing.
void noteSegmenterRestart(NoteSegmenter &segmenter);

// The render call's bracket: the events of the previous call are dropped, a
// pending note-off is sent at frame 0; at the end, a call that heard no
// frame (no tune module, bypass) ends the sounding note, and events stay
// within the call's frames.
void noteSegmenterBeginCall(NoteSegmenter &segmenter);
void noteSegmenterEndCall(NoteSegmenter &segmenter, uint32_t frames);

// One frame heard by the tracker, and one decision at the newest such frame.
inline void noteSegmenterCountFrame(NoteSegmenter &segmenter) {
    ++segmenter.framesHeard;
    ++segmenter.callFrames;
}
void noteSegmenterDecide(NoteSegmenter &segmenter, const NoteDecision &decision,
                         const DecisionTiming &timing);

// MIDI velocity 1..127 for an RMS level: linear in decibels from −48 dBFS.
uint8_t velocityOfLevel(float rms);
