// The body of one meter-timer tick: reads the published meters, decides
// whether the page needs a reading, and builds the one line of script that
// hands it to the page's meter callback.
#pragma once

#include <optional>
#include <string>

#include "platform/orvelin_entries.h"

// One per timer: whether the last tick sent an active reading.
struct MeterFeedState {
    bool meterWasActive = false;
};

// Decides what a tick with these readings sends: the script line, or nothing.
std::optional<std::string> meterFeedLine(MeterFeedState &state, const OrvelinVarovMeters &meters);

// Reads gDsp (each field with one atomic load) and decides as above.
std::optional<std::string> meterFeedTick(MeterFeedState &state);

// "C4" for 60; empty outside 24 … 108.
std::string meterNoteName(int noteMidi);
