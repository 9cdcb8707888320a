// Pitch tracker and note targeting. The tune module pushes one high-passed
// mono sample at a time into a 2048-sample ring (from 88.2 kHz on, every
// second or fourth sample of a low-passed copy, so that the ring runs at
// 44.1–48 kHz: see pitch_decimation.h); every 192nd sample the ring takes
// (4.35 ms at 44.1 kHz, and about as long at any rate) the newest maxLag +
// 514 samples are copied into a window on the stack and searched for a
// period in the manner of YIN: an energy gate on the oldest 512 samples (RMS
// 0.0045, about −47 dBFS), the squared difference of those samples (every
// second one, to halve the cost) with a lagged copy, normalised by its
// cumulative mean, then the first dip below 0.22 where the
// curve turns, else the global minimum when it lies below 0.42, refined by a
// parabola and accepted only strictly inside 70..880 Hz. A hit snaps the
// heard note to the nearest note of the key's scale (or to a held MIDI note:
// see aimedNote), softens the correction with the flex setting, adds the
// transposition and sets the ratio the shifter glides towards; the heard and
// aimed-at notes go to the pitch cells of the published block. A miss holds the last correction through short gaps, falls back to
// plain transposition on the 15th miss in a row (about 65 ms at 44.1 kHz)
// and clears the displayed note on the 41st (about 178 ms). Real-time: the
// working arrays are fixed-size locals, nothing is allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "engine/call_values.h"
#include "engine/engine_state.h"
#include "engine/held_notes.h"

// The ring of analysed samples; an instance without it, never initialized,
// misses every analysis.
inline constexpr size_t kPitchRingLength = 2048;

// A voiced window: its period in window samples, refined to a fraction of a
// sample, the frequency that period means at the call's analysis rate, and
// the RMS level the gate measured.
struct PitchPeriod {
    float lag = 0.0f;
    float hz = 0.0f;
    float rms = 0.0f;
};

// Searches a window of analysed samples (oldest first, at least maxLag + 514)
// for a period with the call's lag range and analysis rate. Nothing when the
// window is too quiet, has no clear period, or its pitch lies outside
// 70..880 Hz.
std::optional<PitchPeriod> findPitchPeriod(std::span<const float> window, const CallValues &values);

// The scale note nearest to a fractional MIDI note (the one met first on an
// exact tie) and the correction in semitones towards it, after flex.
struct NoteTarget {
    int32_t note = 0;
    float diff = 0.0f;
    bool fromMidi = false;  // a held MIDI note chose it
};

NoteTarget targetNote(float rawMidi, const CallValues &values);

// The note to aim at with these keys held: with the MIDI mode off or no key
// down, the scale note above; in note mode the newest key, moved by whole
// octaves to the octave nearest the voice; in chord mode the nearest pitch
// class held, in any octave. A held note is moved by its channel's pitch
// bend, then the correction is flexed as a scale note's is.
NoteTarget aimedNote(float rawMidi, const CallValues &values, const HeldNotes &held);

// Feeds one mono sample at the render rate; every 192nd sample the ring
// takes (every 192 × analysisStep / analysisFactor-th call) analyses the
// ring and may change
// targetRatio, periodEstimate (in render samples), missCount and the pitch
// cells of gDsp, and hands its decision to the note segmenter.
void pitchTrackerPush(EngineState &state, const CallValues &values, float mono);
