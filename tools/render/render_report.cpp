/*
 * Turns the figures of a finished render into text for the user. The summary grows line by line in
 * one string: speed, levels, clipping, MIDI targets, then a line for each heard note with the
 * pitch sung over it. Heard notes are kept in frames and divided by the sample rate first, so that
 * they can be compared with meter readings and held MIDI notes, which are in seconds. One function
 * decides whether a note was aimed at MIDI, for the total as well as for the mark on each note.
 * The session's result is only read here.
 */
#include "tools/render/render_report.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace {

// Expects a format with exactly one floating-point conversion. Text longer than 63 characters is
// cut, as snprintf stops at the buffer's size and still terminates it.
std::string formatted(const char *format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string samples(size_t count) { return std::to_string(count) + (count == 1 ? " sample" : " samples"); }

// "2611 samples clipped at full scale, in 12 places: at 0.52 s, 0.81 s, ... and 7 more".
std::string clippingText(size_t fullScale, const ClipPlaces &places) {
    // The two counts differ in kind: a frame clipped on both sides adds two samples but at most
    // one place.
    std::string text = samples(fullScale) + " clipped at full scale, in " + std::to_string(places.count) +
                       (places.count == 1 ? " place: at " : " places: at ");
    // Places are counted without limit, but only the first kKeptStarts of them have a start
    // stored; reading further would run past the array, so the rest appear as a number.
    const size_t shown = std::min(places.count, ClipPlaces::kKeptStarts);
    for (size_t i = 0; i < shown; ++i) text += (i > 0 ? ", " : "") + formatted("%.2f s", places.starts[i]);
    if (places.count > shown) text += " and " + std::to_string(places.count - shown) + " more";
    return text;
}

std::string counted(size_t count, const char *one, const char *many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// "targets: 20 notes from song.mid (all channels), C4 to A4; 18 of 20 heard
// notes were aimed at a MIDI note, 2 by key and scale".
std::string targetsText(const SessionResult &result, const TargetMidi &targets) {
    const std::vector<MidiInputNote> &held = targets.input.notes;
    // Channels are held from 0 and shown from 1: a stored 9 prints as "channel 10".
    const std::string channel =
        targets.channel ? "channel " + std::to_string(*targets.channel + 1) : std::string("all channels");
    // Has to return before the search below, which on an empty list yields end iterators that must
    // not be dereferenced.
    if (held.empty()) {
        return "  targets: no notes in " + targets.path + " (" + channel + "): key and scale decided every note\n";
    }
    const auto [lowest, highest] = std::minmax_element(
        held.begin(), held.end(), [](const MidiInputNote &a, const MidiInputNote &b) { return a.note < b.note; });
    std::string text = "  targets: " + counted(held.size(), "note", "notes") + " from " + targets.path + " (" +
                       channel + "), " +
                       (lowest->note == highest->note ? "all " + noteName(lowest->note)
                                                      : noteName(lowest->note) + " to " + noteName(highest->note));
    const double seconds = static_cast<double>(result.frames) / result.sampleRate;
    // The input covers the time up to, but not including, its length: with 10 s of input a note
    // starting at 10.0 counts as late, one at 9.99 does not.
    const auto late = static_cast<size_t>(std::count_if(
        held.begin(), held.end(), [&](const MidiInputNote &note) { return note.start >= seconds; }));
    if (late > 0) text += ", " + std::to_string(late) + " of them after the input's end";
    const std::vector<MidiNote> &heard = result.notes.notes;
    if (heard.empty()) return text + "; no notes were heard\n";
    const auto aimed = static_cast<size_t>(std::count_if(heard.begin(), heard.end(), [&](const MidiNote &note) {
        return heardNoteAimedAtMidi(note, held, result.sampleRate);
    }));
    return text + "; " + std::to_string(aimed) + " of " + counted(heard.size(), "heard note was", "heard notes were") +
           " aimed at a MIDI note, " + std::to_string(heard.size() - aimed) + " by key and scale\n";
}

}  // namespace

bool heardNoteAimedAtMidi(const MidiNote &heard, const std::vector<MidiInputNote> &held, double sampleRate) {
    const double onset = static_cast<double>(heard.onset) / sampleRate;
    const double end = static_cast<double>(heard.end) / sampleRate;
    // A note without length has no half to measure, so its onset decides. A held note that starts
    // exactly there counts, one that ends exactly there does not.
    if (end <= onset) {
        return std::any_of(held.begin(), held.end(),
                           [&](const MidiInputNote &note) { return note.start <= onset && onset < note.end; });
    }
    // The time any MIDI note was held within the heard one: the held notes
    // clipped to it, overlaps counted once.
    std::vector<std::pair<double, double>> spans;
    for (const MidiInputNote &note : held) {
        const double from = std::max(note.start, onset);
        const double to = std::min(note.end, end);
        if (from < to) spans.emplace_back(from, to);
    }
    // With the spans in order of start, one sweep is enough, `reached` being the end of the time
    // already counted. For a heard note from 1.0 to 2.0 s and held notes 0.5 to 1.3 and 1.2 to
    // 1.6, the spans are 1.0 to 1.3 and 1.2 to 1.6; they add 0.3 and 0.3, and 0.6 is more than
    // half.
    std::sort(spans.begin(), spans.end());
    double covered = 0.0;
    double reached = onset;
    for (const auto &[from, to] : spans) {
        // Lies wholly inside time already counted; going on would add a negative length and move
        // `reached` back.
        if (to <= reached) continue;
        covered += to - std::max(from, reached);
        reached = to;
    }
    // Strictly more than half: a note covered for exactly half its length goes to key and scale.
    return covered > 0.5 * (end - onset);
}

std::string noteName(int midi) {
    static const char *const kNames[] = {"C",  "C#", "D",  "D#", "E",  "F",
                                         "F#", "G",  "G#", "A",  "A#", "B"};
    // The check also guards the table, since the remainder of a negative number would index before
    // its start.
    if (midi < 0 || midi > 127) return {};
    // Middle C, 60, gives 60 % 12 = 0 and 60 / 12 - 1 = 4, so "C4"; 0 gives "C-1" and 127 gives
    // "G9".
    return std::string(kNames[midi % 12]) + std::to_string(midi / 12 - 1);
}

std::optional<double> sungPitchOver(const MidiNote &note, const std::vector<MeterFrame> &meters, double sampleRate) {
    const double onset = static_cast<double>(note.onset) / sampleRate;
    const double end = static_cast<double>(note.end) / sampleRate;
    double sum = 0.0;
    int count = 0;
    for (const MeterFrame &frame : meters) {
        // The session stamps a reading with the end of its render call, so a note that falls
        // between two such ends has no reading.
        if (frame.seconds < onset || frame.seconds > end) continue;
        // Readings without a note or without a positive pitch are left out; averaged in, they
        // would drag the mean away from what was sung.
        if (frame.meters.noteMidi < 0 || frame.meters.rawMidi <= 0.0f) continue;
        sum += frame.meters.rawMidi;
        ++count;
    }
    if (count == 0) return std::nullopt;
    return sum / count;
}

std::string renderSummary(const SessionResult &result, bool tuneInRack, const TargetMidi *targets) {
    const double seconds = static_cast<double>(result.frames) / result.sampleRate;
    // Reduction is negative, so the minimum is the deepest. Starting at 0 makes a render without
    // readings report 0.0 dB.
    float deepest = 0.0f;
    for (const MeterFrame &frame : result.meters) deepest = std::min(deepest, frame.meters.grDb);

    std::string text;
    text += "Rendered " + formatted("%.2f", seconds) + " s at " +
            formatted("%.0f", result.sampleRate) + " Hz in " +
            formatted("%.3f", result.cpuSeconds) + " s of CPU";
    // A very short render may use no measurable CPU time, and the ratio would then divide by zero.
    // 10 s rendered in 0.25 s gives "40x".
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
    if (targets != nullptr) text += targetsText(result, *targets);
    if (result.refusedMidi > 0) {
        text += "  warning: the plug-in refused " + counted(result.refusedMidi, "MIDI message", "MIDI messages") +
                ", more than it takes in one render call (the first at " +
                formatted("%.2f s", result.firstRefusedMidiSeconds) + "); a smaller --block puts fewer in each call\n";
    }

    // The notes the segmenter found, as --midi writes and midi_out sends them:
    // the same whatever the block size, transposition applied.
    const std::vector<MidiNote> &notes = result.notes.notes;
    if (notes.empty()) {
        // The level meter takes samples that are not finite as zero, so an input made only of
        // those also ends up here.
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
            // The nearest note may lie above the pitch, which makes the cents negative: 68.6
            // rounds to 69 and prints as "A4 -40 cents".
            const int nearest = static_cast<int>(std::lround(*sung));
            text += noteName(nearest) + formatted(" %+.0f cents", (*sung - nearest) * 100.0);
        } else {
            text += "(no reading within it at this --block)";
        }
        text += " -> " + noteName(note.note);
        if (targets != nullptr && heardNoteAimedAtMidi(note, targets->input.notes, result.sampleRate)) {
            text += " (MIDI)";
        }
        text += "\n";
    }
    return text;
}

std::string meterJsonLine(const MeterFrame &frame) {
    const OrvelinVarovMeters &m = frame.meters;
    // The ordered variant writes the keys as inserted below; the library's plain json type would
    // sort them by name.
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
    // Without an indent argument dump() puts no line breaks in, which keeps one object to a line.
    // A reading that is not finite is written as null.
    return line.dump();
}
