// The command line of orvelin-render read into options, with the settings it
// gives checked against the settings table.
#include "tools/render/render_options.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

#include "bridge/numeric_text.h"
#include "bridge/setting_ranges.h"
#include "engine/modules.h"
#include "tools/render/option_text.h"

namespace {

using nlohmann::json;

// An unknown key counts as not boolean; parseSetAssignment() therefore checks separately that the
// key exists.
bool isBooleanKey(const std::string &key) {
    const SettingRange *range = findSettingRange(key);
    return range != nullptr && range->kind == SettingKind::Switch;
}

// What the plug-in would make of `value` is what it is sent, with a word
// when that differs from what was asked.
std::optional<double> fitted(const SettingRange &range, const std::string &shown, double value,
                             std::vector<std::string> &warnings) {
    const std::string key(range.key);
    // Tested first because NaN compares unequal to everything, and would pass through the
    // comparisons below as an out-of-range value. An empty result makes addSetting() leave the key
    // unset without failing.
    if (std::isnan(value)) {
        warnings.push_back(key + " " + shown + " is not a number: ignored");
        return std::nullopt;
    }
    const double clamped = clampUpperFirst(value, range.lower, range.upper);
    // Truncation goes towards zero, so 3.7 becomes 3 and -3.7 becomes -3.
    const double used = range.kind == SettingKind::WholeNumber ? std::trunc(clamped) : clamped;
    if (clamped != value) {
        std::string warning = key + " " + shown + " is outside " + rangeText(range) + ": using " + numberText(used);
        // Guesses that a percentage was typed where a fraction is expected. For a range of 0 to 1,
        // 35 adds the hint that 35 % is 0.35, but the value used is still the clamped 1.
        if (range.lower == 0.0 && range.upper == 1.0 && value > 1.0 && value <= 100.0) {
            warning += " (a fraction: the page's " + numberText(value) + " % is " + numberText(value / 100.0) + ")";
        }
        warnings.push_back(warning);
    } else if (used != value) {
        // Reached only for a value within the range; one outside has already been reported above
        // together with the final number, so there is one warning at most.
        warnings.push_back(key + " " + shown + " is not a whole number: using " + numberText(used));
    }
    return used;
}

std::string upper(std::string text) {
    // The unsigned char parameter matters: passing a negative char to std::toupper is undefined.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// Strips spaces and tabs only; text made of nothing else becomes empty.
std::string trim(const std::string &text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Accepts text only if all of it is a number, without regard to the locale. "1e3" gives 1000,
// while "12abc", "+5", " 5" and a number too large for a double give no value.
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
    // An empty return means success, which includes a NaN that was ignored with a warning. A key
    // given again overwrites its earlier value.
    const SettingRange *range = findSettingRange(key);
    if (range == nullptr) return "unknown setting \"" + key + "\"; valid keys are: " + joinedText(settingKeys());
    if (range->kind == SettingKind::Switch) {
        // Switches are strict: 1 and 0 are refused, whether they come from --set or from a file.
        if (!value.is_boolean()) return "setting \"" + key + "\" takes true or false";
        settings[key] = value;
    } else if (!value.is_number()) {
        return "setting \"" + key + "\" takes a number; valid keys are: " + joinedText(settingKeys());
    } else if (const auto used = fitted(*range, shown, value.get<double>(), warnings)) {
        if (range->kind == SettingKind::WholeNumber) {
            // Stored as an integer so that the JSON text reads 3 and not 3.0.
            settings[key] = static_cast<int>(*used);
        } else {
            settings[key] = *used;
        }
    }
    return {};
}

std::string parseSetAssignment(json &settings, const std::string &assignment, std::vector<std::string> &warnings) {
    // The first equals sign splits the text and both sides are trimmed, so "key = 0.5" works when
    // passed as one argument.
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
        // Text that is neither a number nor true or false gets this message, quoting it, when the
        // key is known and numeric. For a switch or an unknown key it goes on as a string, which
        // addSetting() refuses with its own message, so a string is never stored.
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
    // The false argument turns parse exceptions off; bad JSON comes back as a discarded value and
    // is reported below.
    const json parsed = json::parse(text.str(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        return "settings file " + path + " is not a JSON object";
    }
    for (const auto &[key, value] : parsed.items()) {
        // Entries go through the same checks as --set, and the first error stops the reading.
        // Entries added before it stay in settings, which is harmless because the caller then
        // abandons the whole parse.
        if (std::string error = addSetting(settings, key, value, value.dump(), warnings); !error.empty()) {
            return path + ": " + error;
        }
    }
    return {};
}

// What the summary says of a rack that leaves the sound (partly) alone.
std::string rackNoteFor(const json &rack) {
    if (rack.empty()) return "the rack is empty: the output is the input, limited to full scale";
    std::vector<std::string> silent;
    const auto &pageOnly = pageOnlyRackNames();
    for (const json &slot : rack) {
        // Relies on parseRack() having built each slot with a string under "name"; at() and
        // get_ref() throw otherwise.
        const std::string &name = slot.at("name").get_ref<const std::string &>();
        if (std::find(pageOnly.begin(), pageOnly.end(), name) != pageOnly.end()) silent.push_back(name);
    }
    if (silent.empty()) return {};
    // silent has one entry per matching slot, repeats included, so equal sizes mean that no slot
    // processes sound.
    if (silent.size() == rack.size()) {
        return "no module of the rack processes sound (" + joinedText(silent) +
               " only open pages in the editor): the output is the input, limited to full scale";
    }
    return joinedText(silent) + (silent.size() == 1 ? " processes" : " process") +
           " no sound (only a page in the editor) and passes it on unchanged";
}

// The --target-midi file read, or what is wrong with it or the channel.
std::string readTargetMidi(const std::string &path, std::optional<int> channel, bool tuneInRack,
                           std::optional<TargetMidi> &target, std::vector<std::string> &warnings) {
    // Without a file, a channel on its own is an error; with neither, the call succeeds and target
    // stays empty.
    if (path.empty()) {
        return channel ? "--target-channel picks a channel of the --target-midi file; give --target-midi FILE.mid too"
                       : std::string();
    }
    try {
        // target is assigned only once the file has been read. A MidiInputError becomes the
        // returned text, and other exceptions pass through.
        target = TargetMidi{path, channel, readMidiInputFile(path, channel)};
    } catch (const MidiInputError &e) {
        return std::string("--target-midi ") + e.what();
    }
    if (target->input.notes.empty()) {
        warnings.push_back("--target-midi " + path + " holds no notes" +
                           (channel ? " on channel " + std::to_string(*channel + 1) : std::string()) +
                           ": key and scale decide every note");
    }
    // This does not depend on the note count, so an empty file and a rack without TUNE give two
    // warnings.
    if (!tuneInRack) warnings.push_back("--target-midi steers TUNE, which is not in the rack: its notes change nothing");
    return {};
}

// Turns a comma-separated list into a JSON array of objects, ignoring case and blanks around
// names. "tune, none" gives [{"name":"TUNE"}]. The three output parameters are written only after
// the whole list has passed.
std::string parseRack(const std::string &names, std::string &rackJson, bool &holdsTune, std::string &note) {
    json rack = json::array();
    std::stringstream stream(names);
    std::string name;
    const auto &known = rackNames();
    while (std::getline(stream, name, ',')) {
        name = upper(trim(name));
        // Skipping blanks and NONE lets "" or "none" ask for an empty rack, which is valid and
        // different from not giving --rack.
        if (name.empty() || name == "NONE") continue;
        // The comparison is exact after upper-casing, so a wireName in the table with a lower-case
        // letter could never be matched.
        if (std::find(known.begin(), known.end(), name) == known.end()) {
            return "unknown module \"" + name + "\" in --rack; valid names are: " + joinedText(known);
        }
        rack.push_back({{"name", name}});
    }
    // Counted after the skipping above, so empty parts and NONE take no place, while repeated
    // modules do.
    if (rack.size() > 8) return "--rack holds at most 8 modules";
    rackJson = rack.dump();
    holdsTune = std::any_of(rack.begin(), rack.end(), [](const json &slot) { return slot.at("name") == "TUNE"; });
    note = rackNoteFor(rack);
    return {};
}

}  // namespace

const std::vector<std::string> &settingKeys() {
    // Built on the first call and kept for the rest of the program, so callers may hold the
    // reference. The order is that of kSettingRanges, which is also the order shown in error
    // messages.
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> list;
        for (const SettingRange &range : kSettingRanges) list.emplace_back(range.key);
        return list;
    }();
    return keys;
}

const std::vector<std::string> &pageOnlyRackNames() {
    // A subset of rackNames(), taken from the same table, so a module added there with
    // processesSound false is picked up by rackNoteFor() without a change here.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const ModuleName &module : kModuleNames) {
            if (!module.processesSound) list.emplace_back(module.wireName);
        }
        return list;
    }();
    return names;
}

const std::vector<std::string> &rackNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const ModuleName &module : kModuleNames) list.emplace_back(module.wireName);
        return list;
    }();
    return names;
}

std::string defaultOutputPath(const std::string &input) {
    const auto slash = input.find_last_of('/');
    const auto dot = input.find_last_of('.');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // The dot must come after the first character of the file name. "takes/voice.flac" gives
    // "takes/voice-orvelin.wav", "takes.v2/voice" keeps its folder's dot and gives
    // "takes.v2/voice-orvelin.wav", and ".hidden" gives ".hidden-orvelin.wav".
    const bool hasExtension = dot != std::string::npos && dot > nameStart;
    return (hasExtension ? input.substr(0, dot) : input) + "-orvelin.wav";
}

// Reads the arguments in one pass, then makes the checks that need several options together. The
// first error ends the parse. options is copied into the result only at the very end, so a failed
// result carries the error and the warnings so far, but none of the options read.
ParsedOptions parseRenderOptions(const std::vector<std::string> &arguments) {
    RenderOptions options;
    // Shared by --set and --settings, so they combine in the order given and the later value of a
    // key wins.
    json settings = json::object();
    std::string targetMidiPath;
    std::optional<int> targetChannel;
    ParsedOptions result;
    const auto fail = [&](std::string error) {
        result.error = std::move(error);
        return result;
    };
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        const auto value = [&]() -> std::optional<std::string> {
            // Takes the next argument and moves i past it, so the loop does not see it again. It
            // is taken even if it starts with a dash, which is what makes "-o -" work.
            if (i + 1 >= arguments.size()) return std::nullopt;
            return arguments[++i];
        };
        if (argument == "-h" || argument == "--help") {
            // Parsing goes on after this, so a later mistake is still reported as an error.
            options.showHelp = true;
        } else if (argument == "--no-plugin") {
            options.noPlugin = true;
        } else if (argument == "--midi-bends") {
            options.midiBends = true;
        } else if (argument == "-o" || argument == "--output" || argument == "--rack" ||
                   argument == "--set" || argument == "--settings" || argument == "--block" ||
                   argument == "--meters" || argument == "--plot" || argument == "--bundle" ||
                   argument == "--midi" || argument == "--midi-ppq" || argument == "--midi-tempo" ||
                   argument == "--target-midi" || argument == "--target-channel") {
            const std::optional<std::string> text = value();
            if (!text) return fail(argument + " needs a value");
            std::string error;
            // An empty path elsewhere means that the option was not given. Without this test, -o
            // "" would quietly fall back to the default name.
            if (text->empty() && (argument == "-o" || argument == "--output" || argument == "--meters" ||
                                  argument == "--plot" || argument == "--bundle" || argument == "--midi" ||
                                  argument == "--target-midi")) {
                return fail(argument + " was given an empty name; it needs a file name");
            }
            if (argument == "-o" || argument == "--output") {
                options.output = *text;
            } else if (argument == "--rack") {
                std::string rackJson;
                // A second --rack replaces the first, including its note and whether it holds
                // TUNE.
                error = parseRack(*text, rackJson, options.tuneInRack, options.rackNote);
                options.rack = rackJson;
            } else if (argument == "--set") {
                error = parseSetAssignment(settings, *text, result.warnings);
            } else if (argument == "--settings") {
                error = readSettingsFile(settings, *text, result.warnings);
            } else if (argument == "--block") {
                const auto number = parseNumber(*text);
                // The limits are tested before the cast, so a number such as 1e12 is refused
                // without being converted. 2.5 fails the last test because it casts to 2.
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
                // Only these exact lower-case endings pass, so "a.PNG" is refused.
                // writePitchPlot() chooses its format by the same spelling.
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
            } else if (argument == "--target-midi") {
                targetMidiPath = *text;
            } else if (argument == "--target-channel") {
                const auto number = parseNumber(*text);
                if (!number || *number < 1 || *number > 16 || *number != std::floor(*number)) {
                    error = "--target-channel takes a MIDI channel from 1 to 16";
                } else {
                    // Kept from 0 internally: channel 10 is stored as 9.
                    targetChannel = static_cast<int>(*number) - 1;
                }
            } else {
                // This is --bundle, the one name left of the list above. An option added to that
                // list without its own branch would end up here.
                options.bundlePath = *text;
            }
            // One exit for the errors of all the value branches; the value stored by a failing
            // branch goes no further.
            if (!error.empty()) return fail(error);
        } else if (!argument.empty() && argument[0] == '-' && argument != "-") {
            // A lone "-" is let through to the input branch below.
            return fail("unknown option " + argument);
        } else if (options.input.empty()) {
            options.input = argument;
        } else {
            return fail("only one input file may be given (got \"" + options.input + "\" and \"" +
                        argument + "\")");
        }
    }
    // Checked after the loop because the two options may come in either order.
    if (options.midiBends && options.midiPath.empty()) {
        return fail("--midi-bends adds a track to the --midi file; give --midi FILE.mid too");
    }
    // Waits for the end of the loop as well, since --rack and --target-channel may follow
    // --target-midi and both affect the outcome.
    if (std::string error = readTargetMidi(targetMidiPath, targetChannel, options.tuneInRack, options.targetMidi,
                                           result.warnings);
        !error.empty()) {
        return fail(error);
    }
    // Left unset when no key was stored, for example when the only value given was ignored as NaN.
    if (!settings.empty()) options.settings = settings.dump();
    if (options.output.empty()) {
        // "-" as input gets a fixed name, since it has no file name to derive one from; the output
        // does not become standard output by itself.
        options.output = options.input.empty()  ? "orvelin-demo.wav"
                         : options.input == "-" ? "stdin-orvelin.wav"
                                                : defaultOutputPath(options.input);
    }
    std::string formatError;
    // Comes after the default is filled in, so a derived name passes the same check as one given
    // with -o.
    const std::optional<SoundFormat> format = soundFormatFor(options.output, formatError);
    if (!format) return fail("-o " + options.output + ": " + formatError);
    options.outputFormat = *format;
    result.options = options;
    return result;
}
