// Runs a sound through one plug-in instance, block by block, the input
// reaching the plug-in through its render callback as in a live host, and
// the output streaming into a file: memory stays the same for any length.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/unit_loader/bundle_loader.h"
#include "tools/render/frame_stream.h"
#include "tools/render/midi_file.h"
#include "tools/render/midi_input_file.h"
#include "formats/au/orvelin_entries.h"

struct MeterFrame {
    double seconds = 0.0;  // end of the render call
    OrvelinVarovMeters meters{};
};

// Peak and mean power of a stream, gathered block by block. A sample that is
// not a finite number counts as silence, as the plug-in takes it.
struct LevelMeter {
    float peak = 0.0f;
    double sumPower = 0.0;
    size_t frames = 0;
    size_t nonFinite = 0;   // samples, both channels
    size_t fullScale = 0;   // samples at or beyond full scale, both channels
    void add(const float *left, const float *right, size_t count);
    double peakDb() const;
    double rmsDb() const;
};

struct SessionSetup {
    unsigned block = 512;
    std::optional<std::string> rackJson;
    std::optional<std::string> settingsJson;
    // Handed to the plug-in's MIDI call before the render call each falls
    // in, at its frame there; none: the plug-in gets no MIDI call at all.
    const std::vector<MidiInputMessage> *midiMessages = nullptr;
};

// Where the output reached full scale: stretches less than kClipGapSeconds
// apart count as one place.
struct ClipPlaces {
    static constexpr double kClipGapSeconds = 0.25;
    static constexpr size_t kKeptStarts = 5;
    size_t count = 0;
    double starts[kKeptStarts] = {};  // the first few places, in seconds
    double lastSeconds = -1.0;

    // One block of output that began `startSeconds` in.
    void add(const float *left, const float *right, size_t frames, double startSeconds, double sampleRate);
};

struct SessionResult {
    double sampleRate = 44100.0;
    size_t frames = 0;
    std::vector<MeterFrame> meters;  // one per render call
    LevelMeter input;
    LevelMeter output;
    ClipPlaces clipPlaces;           // of the output
    NoteTrack notes;                 // the notes the plug-in heard, ended at the last frame
    size_t refusedMidi = 0;          // MIDI messages the plug-in refused (too many for one call)
    double firstRefusedMidiSeconds = 0.0;
    double cpuSeconds = 0.0;         // of the render calls alone
};

class HostedUnit;

// The MIDI messages of a session, handed to the plug-in call by call: each
// before the render call its frame (its time × the rate, rounded down) falls
// in, at its offset there. Later than the input's end only the ones that
// release notes go (note offs, All Sound Off, All Notes Off), in the last
// call, at its last frame. A message the plug-in refuses (more than it takes
// in one call) is counted in the result, not fatal.
struct MidiFeed {
    const std::vector<MidiInputMessage> *messages = nullptr;  // none: no MIDI call at all
    size_t next = 0;

    // Before the call of `frames` frames from frame `start`.
    void deliver(HostedUnit &unit, double rate, size_t start, size_t frames, bool lastCall, SessionResult &result);

private:
    static void send(HostedUnit &unit, const MidiInputMessage &message, uint32_t offset, SessionResult &result);
};

// Progress is reported as the fraction done, now and then.
using ProgressFunction = std::function<void(double)>;

// Renders everything `source` gives into `sink` (which the caller commits).
bool runRenderSession(const LoadedBundle &bundle, FrameSource &source, SoundSink &sink,
                      const SessionSetup &setup, SessionResult &result, std::string &error,
                      const ProgressFunction &progress = {});
