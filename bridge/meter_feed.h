// The body of one meter-timer tick: reads the published meters, decides
// whether the page needs a reading, and builds the one line of script that
// hands it to the page's meter callback.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "formats/au/orvelin_entries.h"

// One per timer.
struct MeterFeedState {
    bool meterWasActive = false;  // whether the last line sent was an active reading
    // Set by the host view before each tick. A page nobody can see is not
    // worth waking: each line makes the web process restyle and repaint.
    bool pageVisible = true;
    // The last line the page was given; the same line again would change
    // nothing there. Cleared when a new page loads, which has seen none.
    std::string lastLine;
    // The output reached full scale since the last line sent: the page's
    // clip light holds until the user clears it, so a clip seen while the
    // page was hidden, or told by the owner of the readings between ticks,
    // still reaches it with the next line.
    bool clipOwed = false;
    // The owner's count of clipped renders at the last tick that knew it.
    // None at first: a page opened later does not light for older clips.
    std::optional<uint32_t> clipsSeen;
    // The count moved since the last line sent: the output clipped again,
    // so the clip goes out even in a line the same as the last one (the
    // user may have cleared the light since, under a steady clipping tone).
    bool clipCounted = false;
};

// Takes the owner's current count of clipped renders: a count other than
// the last one seen means a clip the page is owed.
void noteClipCount(MeterFeedState &state, uint32_t clips);

// Whether a reading's output reached full scale on either side. The engine
// clamps every output sample to -1 ... 1, so a peak of 1 means samples were
// held there.
bool reachedFullScale(const OrvelinVarovMeters &meters);

// Decides what a tick with these readings sends: the script line, or nothing
// (while the page is hidden, after a reading the page already has, and on
// silence once the last active reading has been followed by one inactive).
// The line's `clip` says the output reached full scale in this reading or in
// one the page has not been told of. `targetFromMidi` says that held MIDI
// notes, not the key and scale, chose the note the tuner aims at: the line
// then ends with `targetFromMidi:true`, and without it is the same as a
// plug-in without MIDI has always sent.
std::optional<std::string> meterFeedLine(MeterFeedState &state, const OrvelinVarovMeters &meters,
                                         bool targetFromMidi = false);

struct DspBlock;

// Reads what `block` published (each field with one atomic load, its count
// of clipped render calls and whether MIDI chose the target included) and
// decides as above.
std::optional<std::string> meterFeedTick(MeterFeedState &state, const DspBlock &block);

// "C4" for 60; empty outside 24 … 108.
std::string meterNoteName(int noteMidi);
