#include "bridge/meter_feed.h"

#include <array>
#include <charconv>
#include <utility>

#include "engine/dsp_block.h"
#include "engine/meter_scale.h"
#include "formats/au/published_meters.h"

namespace {

constexpr std::array<const char *, 12> kNoteNames{"C",  "C#", "D",  "D#", "E",  "F",
                                                  "F#", "G",  "G#", "A",  "A#", "B"};

// Fixed-point text with a point as the decimal separator whatever the
// process locale (a GTK host sets the locale from the environment).
void appendFixed(std::string &line, float value, int decimals) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, static_cast<double>(value),
                                      std::chars_format::fixed, decimals);
    line.append(text, result.ptr);
}

void appendInteger(std::string &line, int value) {
    char text[16];
    const auto result = std::to_chars(text, text + sizeof text, value);
    line.append(text, result.ptr);
}

// Signal above −84 dB or a held pitch.
bool isActiveReading(const OrvelinVarovMeters &m) { return m.peakDb > -84.0f || m.noteMidi >= 24; }

}  // namespace

bool reachedFullScale(const OrvelinVarovMeters &m) { return m.peakL >= 1.0f || m.peakR >= 1.0f; }

void noteClipCount(MeterFeedState &state, uint32_t clips) {
    if (state.clipsSeen && *state.clipsSeen != clips) {
        state.clipOwed = true;
        state.clipCounted = true;
    }
    state.clipsSeen = clips;
}

std::string meterNoteName(int noteMidi) {
    if (noteMidi < 24 || noteMidi > 108) return {};
    std::string name = kNoteNames[static_cast<size_t>(noteMidi % 12)];
    appendInteger(name, noteMidi / 12 - 1);
    return name;
}

std::optional<std::string> meterFeedLine(MeterFeedState &state, const OrvelinVarovMeters &m, bool targetFromMidi) {
    // Hidden ticks leave the state alone, so the page gets the reading that
    // is current, or the one saying the signal stopped, once it shows again.
    if (reachedFullScale(m)) state.clipOwed = true;
    if (!state.pageVisible) return std::nullopt;
    const bool active = isActiveReading(m);
    std::string noteName;
    if (!active) {
        if (!state.meterWasActive && !state.clipOwed) return std::nullopt;
        // One last reading goes out so the page sees the signal fall away.
        state.meterWasActive = false;
    } else {
        state.meterWasActive = true;
        noteName = meterNoteName(m.noteMidi);
    }

    std::string line = "window.__onNativeDspMeter&&window.__onNativeDspMeter({peakDb:";
    appendFixed(line, m.peakDb, 1);
    line += ",rmsDb:";
    appendFixed(line, m.rmsDb, 1);
    line += ",grDb:";
    appendFixed(line, m.grDb, 2);
    line += ",peakL:";
    appendFixed(line, m.peakL, 4);
    line += ",peakR:";
    appendFixed(line, m.peakR, 4);
    line += state.clipOwed ? ",clip:true" : ",clip:false";
    line += ",phaseCorr:";
    appendFixed(line, m.phaseCorr, 3);
    line += ",noteName:'" + noteName + "',cents:";
    appendFixed(line, m.cents, 1);
    line += ",rawMidi:";
    appendFixed(line, m.rawMidi, 2);
    line += ",targetMidi:";
    appendInteger(line, m.targetMidi);
    line += ",bands:[";
    for (size_t b = 0; b < kBandCount; ++b) {
        if (b > 0) line += ',';
        appendFixed(line, m.bands[b], 3);
    }
    line += targetFromMidi ? "],targetFromMidi:true});" : "]});";
    state.clipOwed = false;
    const bool clipCounted = std::exchange(state.clipCounted, false);
    if (line == state.lastLine && !clipCounted) return std::nullopt;
    state.lastLine = line;
    return line;
}

std::optional<std::string> meterFeedTick(MeterFeedState &state, const DspBlock &block) {
    noteClipCount(state, block.clippedCalls.load());
    OrvelinVarovMeters m{};
    readPublishedMeters(block, m);
    // The bands are read only when the tick sends.
    if (isActiveReading(m) || state.meterWasActive) readPublishedBands(block, m);
    return meterFeedLine(state, m, block.targetFromMidi.load());
}
