// What the tests that feed notes to the plug-in in real hosts share: a
// steady voice a little sharp of A3, the notes held against it, and the
// pitch expected where the plug-in's output is judged. The first note is a
// whole tone above the scale note the voice is nearest to; the second is a
// G an octave and more above the voice, which the tuner folds to the G below
// it. Pitches are judged in the steady middle of each stretch, well away from
// the changes, so a host that starts the notes a few hundred milliseconds
// late still passes.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/sound_file.h"
#include "tests/support/test_signals.h"
#include "tests/support/tone_frequency.h"
#include "tools/render/midi_file.h"

namespace midi_in_case {

// A3 and 35 cents, with the plug-in's default key and scale (E minor): the
// tuner alone takes it to A3.
inline constexpr double kVoiceMidi = 57.35;
inline constexpr double kVoiceSeconds = 6.5;

struct HeldNote {
    int32_t note;
    double start;  // seconds from the voice's start
    double end;
};
inline constexpr std::array<HeldNote, 2> kHeldNotes{{{59, 1.5, 3.0}, {67, 4.0, 5.5}}};

// Where the output's pitch is judged (seconds from the voice's start) and
// the note it must sit on there.
struct Stretch {
    double from;
    double to;
    double midi;
    const char *what;
};
inline constexpr std::array<Stretch, 4> kStretches{{
    {0.5, 1.2, 57.0, "no note held: the scale's A3"},
    {2.0, 2.7, 59.0, "B3 held"},
    {3.4, 3.8, 57.0, "B3 released: A3 again"},
    {4.5, 5.2, 55.0, "G4 held: G3, the G nearest the voice"},
}};

inline double midiOfHz(double hz) { return 69.0 + 12.0 * std::log2(hz / 440.0); }

inline Sound voice(int rate) { return stereoTone(440.0 * std::pow(2.0, (kVoiceMidi - 69.0) / 12.0), kVoiceSeconds, rate); }

// The held notes as a Standard MIDI File's bytes.
inline std::string heldNotesFile(int rate) {
    std::vector<MidiNote> notes;
    for (const HeldNote &held : kHeldNotes) {
        notes.push_back({held.note, 100, static_cast<int64_t>(held.start * rate), static_cast<int64_t>(held.end * rate)});
    }
    return standardMidiFile(notes, rate, MidiFileTiming{});
}

// The pitch of the left side of a stereo recording in each stretch, as a
// fractional MIDI note (0 where there is none), counted from where the sound
// first rises past 0.1 (in a real-time host the recording starts before the
// voice arrives): the median of its tenths of a second, so that a period a
// real-time host drops now and then, a jump in the wave that counts as
// crossings of its own, moves one tenth and not the stretch.
inline std::array<double, kStretches.size()> pitchesOf(const Sound &sound) {
    std::array<double, kStretches.size()> pitches{};
    if (sound.channels != 2) return pitches;
    std::vector<float> left;
    for (size_t i = 0; i < sound.samples.size(); i += 2) left.push_back(sound.samples[i]);
    size_t start = 0;
    while (start < left.size() && std::fabs(left[start]) <= 0.1f) ++start;
    const auto tenth = static_cast<size_t>(sound.rate / 10);
    for (size_t n = 0; n < kStretches.size(); ++n) {
        std::vector<double> tenths;
        const auto end = start + static_cast<size_t>(kStretches[n].to * sound.rate);
        for (auto from = start + static_cast<size_t>(kStretches[n].from * sound.rate); from + tenth <= end; from += tenth) {
            const double hz = zeroCrossingFrequency(left, sound.rate, from, from + tenth);
            tenths.push_back(hz > 0.0 ? midiOfHz(hz) : 0.0);
        }
        if (tenths.empty()) continue;
        std::nth_element(tenths.begin(), tenths.begin() + static_cast<long>(tenths.size() / 2), tenths.end());
        pitches[n] = tenths[tenths.size() / 2];
    }
    return pitches;
}

}  // namespace midi_in_case
