// What the tests that feed notes to the plug-in in real hosts share: a
// steady voice a little sharp of A3, the notes held against it, and the
// pitch expected of the plug-in's output. The first note is a whole tone
// above the scale note the voice is nearest to; the second is a G an octave
// and more above the voice, which the tuner folds to the G below it.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/pitch_measure.h"
#include "tests/support/sound_file.h"
#include "tests/support/tone_frequency.h"
#include "tools/render/midi_file.h"

namespace midi_in_case {

// A3 and 35 cents, with the plug-in's default key and scale (E minor): the
// tuner alone takes it to A3.
inline constexpr double kVoiceMidi = 57.35;
inline constexpr double kVoiceSeconds = 8.0;

struct HeldNote {
    int32_t note;
    double start;  // seconds from the voice's start
    double end;
};
inline constexpr std::array<HeldNote, 2> kHeldNotes{{{59, 1.5, 3.0}, {67, 4.0, 5.5}}};

// The output's notes in order, each with a stretch (seconds from the
// voice's start) in its steady middle, well away from the changes.
struct Stretch {
    double from;
    double to;
    double midi;
    const char *what;
};
inline constexpr std::array<Stretch, 5> kStretches{{
    {0.5, 1.2, 57.0, "no note held: the scale's A3"},
    {2.0, 2.7, 59.0, "B3 held"},
    {3.4, 3.8, 57.0, "B3 released: A3 again"},
    {4.5, 5.2, 55.0, "G4 held: G3, the G nearest the voice"},
    {6.0, 7.0, 57.0, "G4 released: A3 again"},
}};

inline Sound voice(int rate) { return stereoTone(hzOfNote(kVoiceMidi), kVoiceSeconds, rate); }

// The held notes as a Standard MIDI File's bytes.
inline std::string heldNotesFile(int rate) {
    std::vector<MidiNote> notes;
    for (const HeldNote &held : kHeldNotes) {
        notes.push_back({held.note, 100, static_cast<int64_t>(held.start * rate), static_cast<int64_t>(held.end * rate)});
    }
    return standardMidiFile(notes, rate, MidiFileTiming{});
}

// The left side of a stereo recording from where it first rises past 0.1:
// in a real-time host the recording starts before the voice arrives.
inline std::vector<float> heardFromOnset(const Sound &sound) {
    std::vector<float> left;
    if (sound.channels != 2) return left;
    size_t start = 0;
    while (start < sound.frames() && std::fabs(sound.samples[2 * start]) <= 0.1f) ++start;
    for (size_t i = start; i < sound.frames(); ++i) left.push_back(sound.samples[2 * i]);
    return left;
}

// Pitch is measured on twentieths of a second, as a fractional MIDI note
// looked for within a fourth of `near`; the estimator reads up to a period
// of the lowest pitch it looks for past a piece.
inline constexpr double kPieceSeconds = 0.05;
inline double pitchOfPiece(const std::vector<float> &left, size_t from, double near, int rate) {
    return pitchNear(left, from, near, rate, static_cast<size_t>(kPieceSeconds * rate));
}
inline size_t readPast(int rate) { return static_cast<size_t>(rate / 100); }

// The pitch in each stretch, counted from the onset, for a host that
// renders on its own clock (an export), where the notes fall where the file
// puts them: the median of its pieces. 0 where the recording is too short.
inline std::array<double, kStretches.size()> pitchesOf(const Sound &sound) {
    std::array<double, kStretches.size()> pitches{};
    const std::vector<float> left = heardFromOnset(sound);
    const auto piece = static_cast<size_t>(kPieceSeconds * sound.rate);
    for (size_t n = 0; n < kStretches.size(); ++n) {
        const Stretch &stretch = kStretches[n];
        std::vector<double> pieces;
        const auto end = static_cast<size_t>(stretch.to * sound.rate);
        for (auto from = static_cast<size_t>(stretch.from * sound.rate);
             from + piece <= end && from + piece + readPast(sound.rate) <= left.size(); from += piece) {
            pieces.push_back(pitchOfPiece(left, from, stretch.midi, sound.rate));
        }
        if (pieces.empty()) continue;
        std::nth_element(pieces.begin(), pieces.begin() + static_cast<long>(pieces.size() / 2), pieces.end());
        pitches[n] = pieces[pieces.size() / 2];
    }
    return pitches;
}

// A note the output stays on, and for how long.
struct Dwell {
    double midi;
    double seconds;
};

// The notes of the stretches the output dwells on, in order, wherever they
// fall: for a real-time host, where the notes and the voice start a few
// hundred milliseconds apart, and which on a loaded machine now and then
// drops a period, a jump in the wave that throws a piece's pitch off. Each
// sounding piece is taken as the median of it and its two neighbours each
// side, and counts for the stretches' note it is within half a semitone of
// (the notes are a tone or more apart); runs shorter than 0.3 s are left
// out and the runs around them joined when on the same note.
inline std::vector<Dwell> dwellsOf(const Sound &sound) {
    const std::vector<float> left = heardFromOnset(sound);
    const auto piece = static_cast<size_t>(kPieceSeconds * sound.rate);
    std::vector<double> pitches;  // 0 where silent
    for (size_t from = 0; from + piece + readPast(sound.rate) <= left.size(); from += piece) {
        float peak = 0.0f;
        for (size_t i = from; i < from + piece; ++i) peak = std::max(peak, std::fabs(left[i]));
        pitches.push_back(peak > 0.05f ? pitchOfPiece(left, from, kVoiceMidi, sound.rate) : 0.0);
    }
    std::vector<Dwell> runs;
    for (size_t n = 0; n < pitches.size(); ++n) {
        if (pitches[n] == 0.0) continue;
        std::vector<double> around;
        for (size_t k = n > 2 ? n - 2 : 0; k <= n + 2 && k < pitches.size(); ++k) {
            if (pitches[k] != 0.0) around.push_back(pitches[k]);
        }
        std::nth_element(around.begin(), around.begin() + static_cast<long>(around.size() / 2), around.end());
        const double pitch = around[around.size() / 2];
        for (const Stretch &stretch : kStretches) {
            if (std::fabs(pitch - stretch.midi) > 0.5) continue;
            if (!runs.empty() && runs.back().midi == stretch.midi) {
                runs.back().seconds += kPieceSeconds;
            } else {
                runs.push_back({stretch.midi, kPieceSeconds});
            }
            break;
        }
    }
    std::vector<Dwell> dwells;
    for (const Dwell &run : runs) {
        if (run.seconds < 0.3) continue;
        if (!dwells.empty() && dwells.back().midi == run.midi) {
            dwells.back().seconds += run.seconds;
        } else {
            dwells.push_back(run);
        }
    }
    return dwells;
}

}  // namespace midi_in_case
