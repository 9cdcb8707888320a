// Runs a whole sound through one plug-in instance, block by block, the input
// reaching the plug-in through its render callback as in a live host.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/bundle_loader.h"
#include "host/sound_file.h"
#include "platform/orvelin_entries.h"

struct MeterFrame {
    double seconds = 0.0;  // end of the render call
    OrvelinVarovMeters meters{};
};

struct SessionSetup {
    unsigned block = 512;
    std::optional<std::string> rackJson;
    std::optional<std::string> settingsJson;
};

struct SessionResult {
    StereoAudio output;
    std::vector<MeterFrame> meters;
    double cpuSeconds = 0.0;
};

// Progress is reported as the fraction done, now and then.
using ProgressFunction = std::function<void(double)>;

bool runRenderSession(const LoadedBundle &bundle, const StereoAudio &input, const SessionSetup &setup,
                      SessionResult &result, std::string &error,
                      const ProgressFunction &progress = {});
