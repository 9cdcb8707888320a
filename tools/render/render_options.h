// Command line of orvelin-render, checked in full before anything renders.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/render/midi_input_file.h"
#include "tools/render/sound_format.h"

// --target-midi: a file whose notes TUNE aims at while they are held.
struct TargetMidi {
    std::string path;
    std::optional<int> channel;  // 0…15 (--target-channel less one); empty: all channels
    MidiInput input;
};

struct RenderOptions {
    std::string input;           // empty: the built-in demo phrase; "-": standard input
    std::string output;          // derived from the input when not given; "-": standard output
    SoundFormat outputFormat;    // by the output's extension
    std::optional<std::string> rack;      // the "dspRack" body, as JSON text
    bool tuneInRack = true;      // the plug-in's own default rack, TUNE, COMP, REVERB, holds it
    // Said in the summary when --rack holds nothing that processes sound, or
    // modules that pass it on unchanged; empty otherwise.
    std::string rackNote;
    std::optional<std::string> settings;  // the "dspParam" body, as JSON text
    unsigned block = 512;
    std::string metersPath;      // "-": standard output
    std::string plotPath;
    std::string midiPath;        // the notes as a Standard MIDI File; "-": standard output
    int32_t midiTicksPerQuarter = 480;
    double midiBeatsPerMinute = 120.0;
    bool midiBends = false;      // a further track: the sung pitch as pitch bend around each note
    std::optional<TargetMidi> targetMidi;
    std::string bundlePath;      // empty: next to the executable
    bool showHelp = false;
    // Copies the input to the output without loading the plug-in: the tool's
    // own cost of reading and writing, for speed comparisons.
    bool noPlugin = false;
};

struct ParsedOptions {
    std::optional<RenderOptions> options;
    std::string error;  // set when options is empty
    // Settings changed to fit the plug-in ("halfMix 75 is outside 0…1: using 1").
    std::vector<std::string> warnings;
};

ParsedOptions parseRenderOptions(const std::vector<std::string> &arguments);

// The output name used when none is given: "voice.flac" -> "voice-orvelin.wav"
// (standard input: "stdin-orvelin.wav", the demo: "orvelin-demo.wav").
std::string defaultOutputPath(const std::string &input);

// The text of --help (in render_usage.cpp).
std::string renderUsage();

// The settings keys the plug-in understands, in its own order.
const std::vector<std::string> &settingKeys();
// Module names a rack may hold.
const std::vector<std::string> &rackNames();
// Those of them that open a page in the editor and process no sound.
const std::vector<std::string> &pageOnlyRackNames();
