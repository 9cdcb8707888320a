#include "tools/render/render_report.h"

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

std::string samples(size_t count) { return std::to_string(count) + (count == 1 ? " sample" : " samples"); }

// "2611 samples clipped at full scale, in 12 places: at 0.52 s, 0.81 s, ... and 7 more".
std::string clippingText(size_t fullScale, const ClipPlaces &places) {
    std::string text = samples(fullScale) + " clipped at full scale, in " + std::to_string(places.count) +
                       (places.count == 1 ? " place: at " : " places: at ");
    const size_t shown = std::min(places.count, ClipPlaces::kKeptStarts);
    for (size_t i = 0; i < shown; ++i) text += (i > 0 ? ", " : "") + formatted("%.2f s", places.starts[i]);
    if (places.count > shown) text += " and " + std::to_string(places.count - shown) + " more";
    return text;
}

}  // namespace

std::string noteName(int midi) {
    static const char *const kNames[] = {"C",  "C#", "D",  "D#", "E",  "F",
                                         "F#", "G",  "G#", "A",  "A#", "B"};
    if (midi < 0 || midi > 127) return {};
    return std::string(kNames[midi % 12]) + std::to_string(midi / 12 - 1);
}

std::optional<double> sungPitchOver(const MidiNote &note, const std::vector<MeterFrame> &meters, double sampleRate) {
    const double onset = static_cast<double>(note.onset) / sampleRate;
    const double end = static_cast<double>(note.end) / sampleRate;
    double sum = 0.0;
    int count = 0;
    for (const MeterFrame &frame : meters) {
        if (frame.seconds < onset || frame.seconds > end) continue;
        if (frame.meters.noteMidi < 0 || frame.meters.rawMidi <= 0.0f) continue;
        sum += frame.meters.rawMidi;
        ++count;
    }
    if (count == 0) return std::nullopt;
    return sum / count;
}

std::string renderSummary(const SessionResult &result, bool tuneInRack) {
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
    if (const size_t strange = result.input.nonFinite; strange > 0) {
        text += "  warning: " + samples(strange) + " of the input " + (strange == 1 ? "was" : "were") +
                " not a number or infinite, and treated as silence (as the plug-in does)\n";
    }
    text += "  output: peak " + formatted("%.1f", result.output.peakDb()) + " dBFS, RMS " +
            formatted("%.1f", result.output.rmsDb()) + " dBFS\n";
    if (result.output.fullScale > 0) text += "  warning: " + clippingText(result.output.fullScale, result.clipPlaces) + "\n";
    text += "  deepest gain reduction: " + formatted("%.1f", deepest) + " dB\n";

    // The notes the segmenter found, as --midi writes and midi_out sends them:
    // the same whatever the block size, transposition applied.
    const std::vector<MidiNote> &notes = result.notes.notes;
    if (notes.empty()) {
        if (result.input.peak == 0.0f) {
            text += "  notes: none, the input is silent\n";
        } else if (!tuneInRack) {
            text += "  notes: none heard (TUNE is not in the rack)\n";
        } else {
            text += "  notes: none heard\n";
        }
        return text;
    }
    text += "  notes heard -> sent (" + std::to_string(notes.size()) + "):\n";
    for (const MidiNote &note : notes) {
        text += "    " + formatted("%6.2f", static_cast<double>(note.onset) / result.sampleRate) + " s  ";
        if (const std::optional<double> sung = sungPitchOver(note, result.meters, result.sampleRate)) {
            const int nearest = static_cast<int>(std::lround(*sung));
            text += noteName(nearest) + formatted(" %+.0f cents", (*sung - nearest) * 100.0);
        } else {
            text += "(no reading within it at this --block)";
        }
        text += " -> " + noteName(note.note) + "\n";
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
