// The text of orvelin-render --help: the options, the output formats, and
// every setting with its range and default, from the settings table.
#include "tools/render/render_options.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "bridge/setting_ranges.h"
#include "tools/render/option_text.h"
#include "tools/render/sound_format.h"

namespace {

// Pads to a width in characters, not bytes: ranges hold a "…".
std::string padded(std::string text, std::size_t width) {
    // A UTF-8 continuation byte has 10 as its top two bits, so only bytes that begin a character
    // are counted. "…" takes three bytes, E2 80 A6; the last two are skipped and it counts as one,
    // where the size in bytes would leave its column two spaces short.
    const auto characters = static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
    // Text as wide as the column or wider comes back unchanged, neither cut nor followed by a
    // space. The test also keeps the unsigned subtraction from wrapping round to a huge count.
    if (characters < width) text.append(width - characters, ' ');
    return text;
}

}  // namespace

// Built anew on each call. The two extension lists come from trial opens in libsndfile, so a call
// does more work than joining text.
std::string renderUsage() {
    // The options' limits and defaults are plain text here: the 512 of --block, for one, also
    // stands in SessionSetup::block, and changing either leaves the other as it was.
    std::string text =
        "usage: orvelin-render [INPUT] [-o OUTPUT] [--rack NAMES] [--set KEY=VALUE]...\n"
        "                      [--settings FILE.json] [--block N] [--meters FILE.jsonl]\n"
        "                      [--plot FILE.png|FILE.svg] [--midi FILE.mid] [--midi-bends]\n"
        "                      [--midi-ppq N] [--midi-tempo BPM] [--bundle PATH]\n"
        "                      [--target-midi FILE.mid [--target-channel N]]\n"
        "\n"
        "Runs a sound file (or, without INPUT, a built-in sung demo phrase; with -, standard\n"
        "input) through the plug-in and writes the result in the format of OUTPUT's extension.\n"
        "\n"
        "  -o OUTPUT          output file (default INPUT-orvelin.wav, or orvelin-demo.wav);\n"
        "                     - is standard output, as a WAV stream\n"
        "  --rack NAMES       comma-separated modules in slot order, e.g. TUNE,COMP,REVERB\n"
        "                     (" + joinedText(rackNames()) + ");\n"
        "                     " + joinedText(pageOnlyRackNames()) + " only open pages in the editor and\n"
        "                     pass the sound on unchanged; \"\" or NONE: an empty rack, no processing\n"
        "  --set KEY=VALUE    one setting (below)\n"
        "  --settings FILE    a JSON object of settings\n"
        "  --block N          frames per render call (default 512)\n"
        "  --meters FILE      one JSON line of meter readings per render call (- for standard output)\n"
        "  --plot FILE        pitch and level plot, PNG or SVG by the file's extension\n"
        "  --midi FILE        the notes heard, as a Standard MIDI File (needs TUNE in the rack)\n"
        "  --midi-bends       with --midi: a further track, the sung pitch as pitch bend around\n"
        "                     each note (range ±2 semitones, set in the file)\n"
        "  --midi-ppq N       its ticks per quarter note, 24 to 9600 (default 480)\n"
        "  --midi-tempo BPM   its tempo, 20 to 400 (default 120)\n"
        "  --target-midi FILE\n"
        "                     a Standard MIDI File whose notes TUNE aims at while they are\n"
        "                     held (all tracks merged, its tempo map honoured); key and scale\n"
        "                     decide where none is held\n"
        "  --target-channel N\n"
        "                     with --target-midi: only channel N, 1 to 16 (default all)\n"
        "  --bundle PATH      the OrvelinVarov.component bundle to load\n"
        "  --no-plugin        copy the input without the plug-in (measures file I/O alone)\n"
        "\n"
        "Output formats, by OUTPUT's extension (without one: WAV):\n"
        "  " + writableExtensions() + "\n"
        "in float where the format has it, else 24-bit (FLAC), else its codec (Vorbis, MP3).\n"
        "A device or a FIFO is written straight through, as a stream, in:\n"
        "  " + streamableExtensions() + "\n"
        "\n"
        "Settings; a value outside its range is clamped into it, with a warning. Fractions\n"
        "run from 0 to 1 where the page shows 0 to 100 %.\n";
    // The table's order is the order of the lines, and a new entry shows up without a change here.
    for (const SettingRange &range : kSettingRanges) {
        std::string values;
        std::string byDefault;
        // A switch keeps its default as a number like the other kinds; whatever differs from 0
        // prints as true.
        if (range.kind == SettingKind::Switch) {
            values = "true or false";
            byDefault = range.defaultValue != 0.0 ? "true" : "false";
        } else {
            values = rangeText(range) + (range.kind == SettingKind::WholeNumber ? ", whole" : "");
            // A unit that starts with a colon is added in brackets: ":1" would append " (:1)". The
            // empty test comes first because front() needs at least one character.
            if (!range.unit.empty() && range.unit.front() == ':') values += " (" + std::string(range.unit) + ")";
            byDefault = withUnit(numberText(range.defaultValue), range);
        }
        // With the indent of 2 and columns of 14, 21 and 19 characters, "default" starts after 56
        // characters. A longer key, label or range pushes the rest of its line to the right.
        text += "  " + padded(std::string(range.key), 14) + padded(std::string(range.label), 21) + padded(values, 19) +
                "default " + byDefault + "\n";
    }
    // The loop prints a range, a unit and a default but not what single values mean, so these are
    // spelled out by hand and must follow any change to the numbering.
    text += "rootKey: 0 = C, 1 = C#, ... 11 = B. meterSimMode: 0 off, 1 to 3 streaming, 4 phone.\n";
    return text;
}
