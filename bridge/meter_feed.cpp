#include "bridge/meter_feed.h"

#include <array>
#include <charconv>

#include "engine/dsp_block.h"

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

}  // namespace

std::string meterNoteName(int noteMidi) {
    if (noteMidi < 24 || noteMidi > 108) return {};
    std::string name = kNoteNames[static_cast<size_t>(noteMidi % 12)];
    appendInteger(name, noteMidi / 12 - 1);
    return name;
}

std::optional<std::string> meterFeedLine(MeterFeedState &state, const OrvelinVarovMeters &m) {
    const bool active = m.peakDb > -84.0f || m.noteMidi >= 24;
    std::string noteName;
    if (!active) {
        if (!state.meterWasActive) return std::nullopt;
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
    line += ",phaseCorr:";
    appendFixed(line, m.phaseCorr, 3);
    line += ",noteName:'" + noteName + "',cents:";
    appendFixed(line, m.cents, 1);
    line += ",rawMidi:";
    appendFixed(line, m.rawMidi, 2);
    line += ",targetMidi:";
    appendInteger(line, m.targetMidi);
    line += ",bands:[";
    for (size_t b = 0; b < 8; ++b) {
        if (b > 0) line += ',';
        appendFixed(line, m.bands[b], 3);
    }
    line += "]});";
    return line;
}

std::optional<std::string> meterFeedTick(MeterFeedState &state) {
    OrvelinVarovMeters m{};
    m.peakDb = gDsp.peakDb.load();
    m.rmsDb = gDsp.rmsDb.load();
    m.grDb = gDsp.grDb.load();
    m.peakL = gDsp.peakL.load();
    m.peakR = gDsp.peakR.load();
    m.phaseCorr = gDsp.phaseCorr.load();
    m.noteMidi = gDsp.noteMidi.load();
    m.rawMidi = gDsp.rawMidi.load();
    m.targetMidi = gDsp.targetMidi.load();
    m.cents = gDsp.cents.load();
    // The bands are read only when the tick sends.
    const bool sends = m.peakDb > -84.0f || m.noteMidi >= 24 || state.meterWasActive;
    if (sends) {
        for (size_t b = 0; b < 8; ++b) m.bands[b] = gDsp.bands[b].load();
    }
    return meterFeedLine(state, m);
}
