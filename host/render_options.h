// Command line of orvelin-render, checked in full before anything renders.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct RenderOptions {
    std::string input;           // empty: the built-in demo phrase
    std::string output;          // empty: derived from the input
    std::optional<std::string> rack;      // the "dspRack" body, as JSON text
    std::optional<std::string> settings;  // the "dspParam" body, as JSON text
    unsigned block = 512;
    std::string metersPath;
    std::string plotPath;
    std::string bundlePath;      // empty: next to the executable
    bool showHelp = false;
    // Copies the input to the output without loading the plug-in: the tool's
    // own cost of reading and writing, for speed comparisons.
    bool noPlugin = false;
};

struct ParsedOptions {
    std::optional<RenderOptions> options;
    std::string error;  // set when options is empty
};

ParsedOptions parseRenderOptions(const std::vector<std::string> &arguments);

// The output name used when none is given: "voice.flac" -> "voice-orvelin.wav".
std::string defaultOutputPath(const std::string &input);

std::string renderUsage();

// The settings keys the plug-in understands, in its own order.
const std::vector<std::string> &settingKeys();
// Module names a rack may hold.
const std::vector<std::string> &rackNames();
