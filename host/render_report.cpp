#include "host/render_report.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

std::string formatted(const char *format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

std::string noteName(int midi) {
    static const char *const kNames[] = {"C",  "C#", "D",  "D#", "E",  "F",
                                         "F#", "G",  "G#", "A",  "A#", "B"};
    if (midi < 0 || midi > 127) return {};
    return std::string(kNames[midi % 12]) + std::to_string(midi / 12 - 1);
}

std::vector<HeardNote> heardNotes(const std::vector<MeterFrame> &meters, double minimumSeconds) {
    std::vector<HeardNote> notes;
    HeardNote current;
    double sum = 0.0;
    int count = 0;
    double previousEnd = 0.0;
    int mergedCount = 0;
    const auto close = [&] {
        if (count > 0 && current.end - current.start >= minimumSeconds) {
            current.heardMidi = sum / count;
            // A short flicker to a neighbour note must not split one held note.
            if (!notes.empty() && notes.back().target == current.target &&
                current.start - notes.back().end < minimumSeconds) {
                HeardNote &last = notes.back();
                last.heardMidi = (last.heardMidi * mergedCount + sum) / (mergedCount + count);
                last.end = current.end;
                mergedCount += count;
            } else {
                notes.push_back(current);
                mergedCount = count;
            }
        }
        count = 0;
        sum = 0.0;
    };
    for (const MeterFrame &frame : meters) {
        const bool held = frame.meters.noteMidi >= 0 && frame.meters.rawMidi > 0.0f;
        if (!held || (count > 0 && frame.meters.targetMidi != current.target)) close();
        if (held) {
            if (count == 0) {
                current.start = previousEnd;
                current.target = frame.meters.targetMidi;
            }
            current.end = frame.seconds;
            sum += frame.meters.rawMidi;
            ++count;
        }
        previousEnd = frame.seconds;
    }
    close();
    return notes;
}

std::string renderSummary(const SessionResult &result) {
    const double seconds = static_cast<double>(result.frames) / result.sampleRate;
    float deepest = 0.0f;
    for (const MeterFrame &frame : result.meters) deepest = std::min(deepest, frame.meters.grDb);

    std::string text;
    text += "Rendered " + formatted("%.2f", seconds) + " s at " +
            formatted("%.0f", result.sampleRate) + " Hz in " +
            formatted("%.3f", result.cpuSeconds) + " s of CPU";
    if (result.cpuSeconds > 0.0) text += " (" + formatted("%.0f", seconds / result.cpuSeconds) + "x real time)";
    text += "\n";
    text += "  input:  peak " + formatted("%.1f", result.input.peakDb()) + " dBFS, RMS " +
            formatted("%.1f", result.input.rmsDb()) + " dBFS\n";
    text += "  output: peak " + formatted("%.1f", result.output.peakDb()) + " dBFS, RMS " +
            formatted("%.1f", result.output.rmsDb()) + " dBFS\n";
    text += "  deepest gain reduction: " + formatted("%.1f", deepest) + " dB\n";

    const std::vector<HeardNote> notes = heardNotes(result.meters);
    if (notes.empty()) {
        text += "  notes: no pitch was tracked (is TUNE in the rack?)\n";
        return text;
    }
    text += "  notes heard -> corrected to:\n";
    for (const HeardNote &note : notes) {
        const int nearest = static_cast<int>(std::lround(note.heardMidi));
        const double cents = (note.heardMidi - nearest) * 100.0;
        text += "    " + formatted("%6.2f", note.start) + " s  " + noteName(nearest) +
                formatted(" %+.0f cents", cents) + " -> " + noteName(note.target) + "\n";
    }
    return text;
}

std::string meterJsonLine(const MeterFrame &frame) {
    const OrvelinVarovMeters &m = frame.meters;
    nlohmann::ordered_json line;
    line["time"] = frame.seconds;
    line["peakDb"] = m.peakDb;
    line["rmsDb"] = m.rmsDb;
    line["grDb"] = m.grDb;
    line["peakL"] = m.peakL;
    line["peakR"] = m.peakR;
    line["phaseCorr"] = m.phaseCorr;
    line["noteMidi"] = m.noteMidi;
    line["rawMidi"] = m.rawMidi;
    line["targetMidi"] = m.targetMidi;
    line["cents"] = m.cents;
    line["bands"] = std::vector<float>(std::begin(m.bands), std::end(m.bands));
    return line.dump();
}
