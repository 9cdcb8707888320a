/*
 * Turns the result of a render into text for people and into JSON lines for programs. The summary
 * walks the per-call meter frames twice: once for the deepest gain reduction, and once to group
 * them into held notes, which are printed with their names and their distance in cents. The JSON
 * side handles one frame at a time and shares nothing with the summary. Nothing here keeps state
 * between calls.
 */
#include "host/render_report.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// `format` must consume exactly one double. Text beyond 63 characters is cut off, not overrun.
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
    // `count` covers every place found while `starts` keeps only the first few, so the loop stops
    // at the smaller number and the rest are only counted.
    const size_t shown = std::min(places.count, ClipPlaces::kKeptStarts);
    for (size_t i = 0; i < shown; ++i) text += (i > 0 ? ", " : "") + formatted("%.2f s", places.starts[i]);
    if (places.count > shown) text += " and " + std::to_string(places.count - shown) + " more";
    return text;
}

}  // namespace

std::string noteName(int midi) {
    static const char *const kNames[] = {"C",  "C#", "D",  "D#", "E",  "F",
                                         "F#", "G",  "G#", "A",  "A#", "B"};
    // Octaves are numbered so that note 60 is C4: 60 % 12 = 0 gives "C" and 60 / 12 - 1 = 4. The
    // range runs from 0, "C-1", to 127, "G9".
    if (midi < 0 || midi > 127) return {};
    return std::string(kNames[midi % 12]) + std::to_string(midi / 12 - 1);
}

// Groups successive frames with the same target into stretches. `current`, `sum` and `count`
// describe the open stretch, and a count of 0 means none is open. With the default minimum, target
// 60 from 0.00 to 0.20 s, 62 until 0.23 s and 60 again until 0.40 s gives one note from 0.00 to
// 0.40 s: the 0.03 s of 62 is dropped and the gap it leaves is short enough to join.
std::vector<HeardNote> heardNotes(const std::vector<MeterFrame> &meters, double minimumSeconds) {
    std::vector<HeardNote> notes;
    HeardNote current;
    double sum = 0.0;
    int count = 0;
    double previousEnd = 0.0;
    // Frames behind the last note in `notes`, needed to weight its mean when another stretch joins
    // it.
    int mergedCount = 0;
    const auto close = [&] {
        if (count > 0 && current.end - current.start >= minimumSeconds) {
            current.heardMidi = sum / count;
            // A short flicker to a neighbour note must not split one held note.
            if (!notes.empty() && notes.back().target == current.target &&
                current.start - notes.back().end < minimumSeconds) {
                HeardNote &last = notes.back();
                // A mean weighted by frames: 20 frames averaging 60.1 joined by 10 frames summing
                // to 604 give (1202 + 604) / 30 = 60.2. Averaging the two means would give a short
                // stretch too much weight.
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
        // Closes before the frame is added, so a frame with a new target starts its own stretch.
        // With no stretch open, closing does nothing.
        if (!held || (count > 0 && frame.meters.targetMidi != current.target)) close();
        if (held) {
            if (count == 0) {
                // A frame's time is the end of its render call, so the stretch begins where the
                // previous frame ended, or at 0 for the first.
                current.start = previousEnd;
                current.target = frame.meters.targetMidi;
            }
            current.end = frame.seconds;
            sum += frame.meters.rawMidi;
            ++count;
        }
        previousEnd = frame.seconds;
    }
    // A note still held in the last frame has no later frame to close it.
    close();
    return notes;
}

// The sample rate must not be zero, as it divides the frame count. The speed is sound time over
// CPU time: 10 s rendered in 0.5 s reads "20x real time", and it is left out when the CPU time is
// zero.
std::string renderSummary(const SessionResult &result, bool tuneInRack) {
    const double seconds = static_cast<double>(result.frames) / result.sampleRate;
    // Gain reduction is read as negative decibels, so the deepest is the minimum; starting at 0
    // reports 0.0 dB when nothing was reduced or no frames exist.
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

    const std::vector<HeardNote> notes = heardNotes(result.meters);
    if (notes.empty()) {
        // The reasons are tried in this order because a silent input explains the lack of notes
        // whatever the rack holds.
        if (result.input.peak == 0.0f) {
            text += "  notes: none, the input is silent\n";
        } else if (!tuneInRack) {
            text += "  notes: no pitch was tracked (TUNE is not in the rack)\n";
        } else {
            text += "  notes: no pitch was tracked\n";
        }
        return text;
    }
    text += "  notes heard -> corrected to:\n";
    for (const HeardNote &note : notes) {
        // Rounding to the nearest note keeps the cents within 50 either way: 60.3 prints as C4 +30
        // cents, and 59.6 as C4 -40 cents.
        const int nearest = static_cast<int>(std::lround(note.heardMidi));
        const double cents = (note.heardMidi - nearest) * 100.0;
        text += "    " + formatted("%6.2f", note.start) + " s  " + noteName(nearest) +
                formatted(" %+.0f cents", cents) + " -> " + noteName(note.target) + "\n";
    }
    return text;
}

std::string meterJsonLine(const MeterFrame &frame) {
    const OrvelinVarovMeters &m = frame.meters;
    // The ordered type keeps the keys in the order they are added, and dump() without an indent
    // gives one line. A reading that is not finite is written as null, since JSON has no number
    // for it.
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
