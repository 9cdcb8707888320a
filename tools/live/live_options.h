// Command line of orvelin-host, checked in full before anything starts.
#pragma once

#include <optional>
#include <string>
#include <vector>

enum class AudioMode {
    Auto,  // JACK when a server is running, else the loop
    Jack,  // JACK, or fail with a clear message
    Loop,  // a real-time thread and no output device
};

enum class InputKind {
    Demo,     // the built-in sung phrase, in a loop
    File,     // a sound file, in a loop
    Capture,  // the live input of JACK's capture ports
};

struct HostOptions {
    InputKind input = InputKind::Demo;
    std::string inputPath;
    AudioMode audio = AudioMode::Auto;
    unsigned block = 256;  // loop mode: frames per render call
    bool connectPorts = true;
    std::optional<double> quitAfterSeconds;
    std::string bundlePath;  // empty: next to the executable
    bool showHelp = false;
};

struct ParsedHostOptions {
    std::optional<HostOptions> options;
    std::string error;  // set when options is empty
};

ParsedHostOptions parseHostOptions(const std::vector<std::string> &arguments);

std::string hostUsage();

// What to run instead when JACK was asked for and no server runs: the same
// options with the audio in a loop and, since only JACK can feed --capture, a
// sound file ("FILE") in its place. JACK-only options are left out.
std::vector<std::string> argumentsWithoutJack(const std::vector<std::string> &arguments);
