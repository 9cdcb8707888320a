#include "tools/render/render_options.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "bridge/setting_ranges.h"
#include "bridge/numeric_text.h"

namespace {

using nlohmann::json;

bool isBooleanKey(const std::string &key) {
    const SettingRange *range = findSettingRange(key);
    return range != nullptr && range->kind == SettingKind::Switch;
}

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// "100 ms"; a ratio's ":1" is left to the range it follows.
std::string withUnit(const std::string &value, const SettingRange &range) {
    if (range.unit.empty() || range.unit.front() == ':') return value;
    return value + " " + std::string(range.unit);
}

std::string rangeText(const SettingRange &range) {
    return withUnit(number(range.lower) + "…" + number(range.upper), range);
}

// Pads to a width in characters, not bytes: ranges hold a "…".
std::string padded(std::string text, size_t width) {
    const auto characters = static_cast<size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
    if (characters < width) text.append(width - characters, ' ');
    return text;
}

// What the plug-in would make of `value` is what it is sent, with a word
// when that differs from what was asked.
std::optional<double> fitted(const SettingRange &range, const std::string &shown, double value,
                             std::vector<std::string> &warnings) {
    const std::string key(range.key);
    if (std::isnan(value)) {
        warnings.push_back(key + " " + shown + " is not a number: ignored");
        return std::nullopt;
    }
    const double clamped = clampUpperFirst(value, range.lower, range.upper);
    const double used = range.kind == SettingKind::WholeNumber ? std::trunc(clamped) : clamped;
    if (clamped != value) {
        std::string warning = key + " " + shown + " is outside " + rangeText(range) + ": using " + number(used);
        if (range.lower == 0.0 && range.upper == 1.0 && value > 1.0 && value <= 100.0) {
            warning += " (a fraction: the page's " + number(value) + " % is " + number(value / 100.0) + ")";
        }
        warnings.push_back(warning);
    } else if (used != value) {
        warnings.push_back(key + " " + shown + " is not a whole number: using " + number(used));
    }
    return used;
}

std::string joined(const std::vector<std::string> &items) {
    std::string text;
    for (const std::string &item : items) text += (text.empty() ? "" : ", ") + item;
    return text;
}

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

std::string trim(const std::string &text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::optional<double> parseNumber(const std::string &text) {
    double value = 0.0;
    const char *end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
    return value;
}

// Adds one key and value to the settings object, or says what is wrong.
// `shown` is the value as the user wrote it, for warnings.
std::string addSetting(json &settings, const std::string &key, const json &value, const std::string &shown,
                       std::vector<std::string> &warnings) {
    const SettingRange *range = findSettingRange(key);
    if (range == nullptr) return "unknown setting \"" + key + "\"; valid keys are: " + joined(settingKeys());
    if (range->kind == SettingKind::Switch) {
        if (!value.is_boolean()) return "setting \"" + key + "\" takes true or false";
        settings[key] = value;
    } else if (!value.is_number()) {
        return "setting \"" + key + "\" takes a number; valid keys are: " + joined(settingKeys());
    } else if (const auto used = fitted(*range, shown, value.get<double>(), warnings)) {
        if (range->kind == SettingKind::WholeNumber) {
            settings[key] = static_cast<int>(*used);
        } else {
            settings[key] = *used;
        }
    }
    return {};
}

std::string parseSetAssignment(json &settings, const std::string &assignment, std::vector<std::string> &warnings) {
    const auto equals = assignment.find('=');
    if (equals == std::string::npos) return "--set takes KEY=VALUE, got \"" + assignment + "\"";
    const std::string key = trim(assignment.substr(0, equals));
    const std::string text = trim(assignment.substr(equals + 1));
    json value;
    if (text == "true" || text == "false") {
        value = text == "true";
    } else if (const auto number = parseNumber(text)) {
        value = *number;
    } else {
        if (!isBooleanKey(key) &&
            std::find(settingKeys().begin(), settingKeys().end(), key) != settingKeys().end()) {
            return "setting \"" + key + "\" takes a number, got \"" + text + "\"";
        }
        value = text;
    }
    return addSetting(settings, key, value, text, warnings);
}

std::string readSettingsFile(json &settings, const std::string &path, std::vector<std::string> &warnings) {
    std::ifstream file(path);
    if (!file) return "cannot read settings file " + path;
    std::stringstream text;
    text << file.rdbuf();
    const json parsed = json::parse(text.str(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        return "settings file " + path + " is not a JSON object";
    }
    for (const auto &[key, value] : parsed.items()) {
        if (std::string error = addSetting(settings, key, value, value.dump(), warnings); !error.empty()) {
            return path + ": " + error;
        }
    }
    return {};
}

// The kinds that open a page in the editor and process no sound.
const std::vector<std::string> &pageOnlyRackNames() {
    static const std::vector<std::string> names{"VOX", "CHOP", "MELODY", "GUITARRA"};
    return names;
}

// What the summary says of a rack that leaves the sound (partly) alone.
std::string rackNoteFor(const json &rack) {
    if (rack.empty()) return "the rack is empty: the output is the input, limited to full scale";
    std::vector<std::string> silent;
    const auto &pageOnly = pageOnlyRackNames();
    for (const json &slot : rack) {
        const std::string &name = slot.at("name").get_ref<const std::string &>();
        if (std::find(pageOnly.begin(), pageOnly.end(), name) != pageOnly.end()) silent.push_back(name);
    }
    if (silent.empty()) return {};
    if (silent.size() == rack.size()) {
        return "no module of the rack processes sound (" + joined(silent) +
               " only open pages in the editor): the output is the input, limited to full scale";
    }
    return joined(silent) + (silent.size() == 1 ? " processes" : " process") +
           " no sound (only a page in the editor) and passes it on unchanged";
}

std::string parseRack(const std::string &names, std::string &rackJson, bool &holdsTune, std::string &note) {
    json rack = json::array();
    std::stringstream stream(names);
    std::string name;
    const auto &known = rackNames();
    while (std::getline(stream, name, ',')) {
        name = upper(trim(name));
        if (name.empty() || name == "NONE") continue;
        if (std::find(known.begin(), known.end(), name) == known.end()) {
            return "unknown module \"" + name + "\" in --rack; valid names are: " + joined(known);
        }
        rack.push_back({{"name", name}});
    }
    if (rack.size() > 8) return "--rack holds at most 8 modules";
    rackJson = rack.dump();
    holdsTune = std::any_of(rack.begin(), rack.end(), [](const json &slot) { return slot.at("name") == "TUNE"; });
    note = rackNoteFor(rack);
    return {};
}

}  // namespace

const std::vector<std::string> &settingKeys() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> list;
        for (const SettingRange &range : kSettingRanges) list.emplace_back(range.key);
        return list;
    }();
    return keys;
}

const std::vector<std::string> &rackNames() {
    static const std::vector<std::string> names{"TUNE",  "COMP",   "SATURACJA", "REVERB",
                                                "HALFTIME", "MIX", "METER",     "VOX",
                                                "CHOP",  "MELODY", "GUITARRA"};
    return names;
}

std::string defaultOutputPath(const std::string &input) {
    const auto slash = input.find_last_of('/');
    const auto dot = input.find_last_of('.');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const bool hasExtension = dot != std::string::npos && dot > nameStart;
    return (hasExtension ? input.substr(0, dot) : input) + "-orvelin.wav";
}

std::string renderUsage() {
    std::string text =
        "usage: orvelin-render [INPUT] [-o OUTPUT] [--rack NAMES] [--set KEY=VALUE]...\n"
        "                      [--settings FILE.json] [--block N] [--meters FILE.jsonl]\n"
        "                      [--plot FILE.png|FILE.svg] [--midi FILE.mid] [--midi-bends]\n"
        "                      [--midi-ppq N] [--midi-tempo BPM] [--bundle PATH]\n"
        "\n"
        "Runs a sound file (or, without INPUT, a built-in sung demo phrase; with -, standard\n"
        "input) through the plug-in and writes the result in the format of OUTPUT's extension.\n"
        "\n"
        "  -o OUTPUT          output file (default INPUT-orvelin.wav, or orvelin-demo.wav);\n"
        "                     - is standard output, as a WAV stream\n"
        "  --rack NAMES       comma-separated modules in slot order, e.g. TUNE,COMP,REVERB\n"
        "                     (" + joined(rackNames()) + ");\n"
        "                     " + joined(pageOnlyRackNames()) + " only open pages in the editor and\n"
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
    for (const SettingRange &range : kSettingRanges) {
        std::string values;
        std::string byDefault;
        if (range.kind == SettingKind::Switch) {
            values = "true or false";
            byDefault = range.defaultValue != 0.0 ? "true" : "false";
        } else {
            values = rangeText(range) + (range.kind == SettingKind::WholeNumber ? ", whole" : "");
            if (!range.unit.empty() && range.unit.front() == ':') values += " (" + std::string(range.unit) + ")";
            byDefault = withUnit(number(range.defaultValue), range);
        }
        text += "  " + padded(std::string(range.key), 14) + padded(std::string(range.label), 21) + padded(values, 19) +
                "default " + byDefault + "\n";
    }
    text += "rootKey: 0 = C, 1 = C#, ... 11 = B. meterSimMode: 0 off, 1 to 3 streaming, 4 phone.\n";
    return text;
}

ParsedOptions parseRenderOptions(const std::vector<std::string> &arguments) {
    RenderOptions options;
    json settings = json::object();
    ParsedOptions result;
    const auto fail = [&](std::string error) {
        result.error = std::move(error);
        return result;
    };
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        const auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= arguments.size()) return std::nullopt;
            return arguments[++i];
        };
        if (argument == "-h" || argument == "--help") {
            options.showHelp = true;
        } else if (argument == "--no-plugin") {
            options.noPlugin = true;
        } else if (argument == "--midi-bends") {
            options.midiBends = true;
        } else if (argument == "-o" || argument == "--output" || argument == "--rack" ||
                   argument == "--set" || argument == "--settings" || argument == "--block" ||
                   argument == "--meters" || argument == "--plot" || argument == "--bundle" ||
                   argument == "--midi" || argument == "--midi-ppq" || argument == "--midi-tempo") {
            const std::optional<std::string> text = value();
            if (!text) return fail(argument + " needs a value");
            std::string error;
            if (text->empty() && (argument == "-o" || argument == "--output" || argument == "--meters" ||
                                  argument == "--plot" || argument == "--bundle" || argument == "--midi")) {
                return fail(argument + " was given an empty name; it needs a file name");
            }
            if (argument == "-o" || argument == "--output") {
                options.output = *text;
            } else if (argument == "--rack") {
                std::string rackJson;
                error = parseRack(*text, rackJson, options.tuneInRack, options.rackNote);
                options.rack = rackJson;
            } else if (argument == "--set") {
                error = parseSetAssignment(settings, *text, result.warnings);
            } else if (argument == "--settings") {
                error = readSettingsFile(settings, *text, result.warnings);
            } else if (argument == "--block") {
                const auto number = parseNumber(*text);
                if (!number || *number < 1 || *number > 65536 || *number != static_cast<unsigned>(*number)) {
                    error = "--block takes a whole number of frames from 1 to 65536";
                } else {
                    options.block = static_cast<unsigned>(*number);
                }
            } else if (argument == "--meters") {
                options.metersPath = *text;
            } else if (argument == "--plot") {
                const auto dot = text->find_last_of('.');
                const std::string extension = dot == std::string::npos ? "" : text->substr(dot);
                if (extension != ".png" && extension != ".svg") {
                    error = "--plot writes .png or .svg files";
                }
                options.plotPath = *text;
            } else if (argument == "--midi") {
                options.midiPath = *text;
            } else if (argument == "--midi-ppq") {
                const auto number = parseNumber(*text);
                if (!number || *number < 24 || *number > 9600 || *number != std::floor(*number)) {
                    error = "--midi-ppq takes a whole number of ticks from 24 to 9600";
                } else {
                    options.midiTicksPerQuarter = static_cast<int32_t>(*number);
                }
            } else if (argument == "--midi-tempo") {
                const auto number = parseNumber(*text);
                if (!number || *number < 20 || *number > 400) {
                    error = "--midi-tempo takes beats per minute from 20 to 400";
                } else {
                    options.midiBeatsPerMinute = *number;
                }
            } else {
                options.bundlePath = *text;
            }
            if (!error.empty()) return fail(error);
        } else if (!argument.empty() && argument[0] == '-' && argument != "-") {
            return fail("unknown option " + argument);
        } else if (options.input.empty()) {
            options.input = argument;
        } else {
            return fail("only one input file may be given (got \"" + options.input + "\" and \"" +
                        argument + "\")");
        }
    }
    if (options.midiBends && options.midiPath.empty()) {
        return fail("--midi-bends adds a track to the --midi file; give --midi FILE.mid too");
    }
    if (!settings.empty()) options.settings = settings.dump();
    if (options.output.empty()) {
        options.output = options.input.empty()  ? "orvelin-demo.wav"
                         : options.input == "-" ? "stdin-orvelin.wav"
                                                : defaultOutputPath(options.input);
    }
    std::string formatError;
    const std::optional<SoundFormat> format = soundFormatFor(options.output, formatError);
    if (!format) return fail("-o " + options.output + ": " + formatError);
    options.outputFormat = *format;
    result.options = options;
    return result;
}
