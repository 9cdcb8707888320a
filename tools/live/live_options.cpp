/*
 * Turns the command line into a HostOptions value or one error message, and starts nothing itself.
 * The parser walks the arguments once from left to right and stops at the first mistake; an option
 * with a value also consumes the argument after it. The usage text and the suggestion for running
 * without JACK deal with the same options, so a new option has to be considered in all three
 * places.
 */
#include "tools/live/live_options.h"

#include <charconv>
#include <cmath>

namespace {

constexpr unsigned kSmallestBlock = 16;
constexpr unsigned kLargestBlock = 4096;

// The whole text has to be a number: "256x" leaves a rest, and an empty, signed or too large one
// gives an error code.
bool parseUnsigned(const std::string &text, unsigned &value) {
    const char *end = text.data() + text.size();
    auto [rest, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && rest == end;
}

// from_chars also reads "inf" and "nan", which the finite check turns away; zero and negative
// times fail the last test.
bool parseSeconds(const std::string &text, double &value) {
    const char *end = text.data() + text.size();
    auto [rest, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && rest == end && std::isfinite(value) && value > 0;
}

}  // namespace

ParsedHostOptions parseHostOptions(const std::vector<std::string> &arguments) {
    HostOptions options;
    // Demo is also the default, so options.input alone cannot tell whether an input was chosen;
    // without this flag --demo --capture would pass.
    bool inputGiven = false;
    auto fail = [](std::string message) { return ParsedHostOptions{std::nullopt, std::move(message)}; };
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        // Moves i on to the value, so the main loop does not read it again as an option. Whatever
        // comes next is taken, even text that starts with a dash.
        auto value = [&](std::string &out) {
            if (i + 1 >= arguments.size()) return false;
            out = arguments[++i];
            return true;
        };
        // Refuses a second input option even if it repeats the first, so --demo --demo is an error
        // too.
        auto chooseInput = [&](InputKind kind) {
            if (inputGiven) return false;
            inputGiven = true;
            options.input = kind;
            return true;
        };
        std::string text;
        if (argument == "-h" || argument == "--help") {
            // The walk goes on, so a wrong option after --help is still reported instead of the
            // help.
            options.showHelp = true;
        } else if (argument == "--input") {
            if (!value(text) || text.empty()) return fail("--input needs a sound file");
            if (!chooseInput(InputKind::File)) return fail("give only one of --input, --demo and --capture");
            options.inputPath = text;
        } else if (argument == "--demo") {
            if (!chooseInput(InputKind::Demo)) return fail("give only one of --input, --demo and --capture");
        } else if (argument == "--capture") {
            if (!chooseInput(InputKind::Capture)) return fail("give only one of --input, --demo and --capture");
        } else if (argument == "--audio") {
            if (!value(text)) return fail("--audio needs auto, jack or loop");
            if (text == "auto") {
                options.audio = AudioMode::Auto;
            } else if (text == "jack") {
                options.audio = AudioMode::Jack;
            } else if (text == "loop") {
                options.audio = AudioMode::Loop;
            } else {
                return fail("--audio takes auto, jack or loop, not \"" + text + "\"");
            }
        } else if (argument == "--block") {
            if (!value(text) || !parseUnsigned(text, options.block) || options.block < kSmallestBlock ||
                options.block > kLargestBlock) {
                return fail("--block needs a whole number of frames from " + std::to_string(kSmallestBlock) +
                            " to " + std::to_string(kLargestBlock));
            }
        } else if (argument == "--no-connect") {
            options.connectPorts = false;
        } else if (argument == "--quit-after") {
            double seconds = 0;
            if (!value(text) || !parseSeconds(text, seconds)) return fail("--quit-after needs a number of seconds above 0");
            options.quitAfterSeconds = seconds;
        } else if (argument == "--bundle") {
            if (!value(options.bundlePath) || options.bundlePath.empty()) return fail("--bundle needs a folder");
        } else {
            return fail("unknown option \"" + argument + "\"");
        }
    }
    // Checked after the walk so that either order is caught. Capture with the auto mode passes
    // here, as only a try at run time shows whether a server answers.
    if (options.input == InputKind::Capture && options.audio == AudioMode::Loop) {
        return fail("--capture takes its input from JACK and cannot run with --audio loop");
    }
    return {options, {}};
}

// The block range and its default of 256 are written out here, so they have to change along with
// the constants above and HostOptions.
std::string hostUsage() {
    return "Usage: orvelin-host [options]\n"
           "\n"
           "Shows the Orvelin Varov editor in a window and plays audio through the plug-in,\n"
           "live through JACK when a server is running, otherwise in a loop on a real-time\n"
           "thread with no output device (the meters and the page still move).\n"
           "\n"
           "Input (one of):\n"
           "  --demo               the built-in sung phrase, in a loop (the default)\n"
           "  --input FILE         a sound file (WAV, FLAC, Ogg...), in a loop\n"
           "  --capture            the live input of JACK's capture ports\n"
           "\n"
           "Audio:\n"
           "  --audio MODE         auto: JACK when a server runs, else loop (the default)\n"
           "                       jack: JACK or fail; loop: no output device\n"
           "  --block FRAMES       loop mode: frames per render call, 16 to 4096 (256)\n"
           "  --no-connect         JACK: leave the plug-in's ports unconnected\n"
           "\n"
           "Other:\n"
           "  --quit-after SECONDS close by itself after this long\n"
           "  --bundle DIR         the plug-in bundle (default: next to this program,\n"
           "                       or $ORVELIN_BUNDLE)\n"
           "  -h, --help           this text\n";
}

// For example, --capture --no-connect --audio jack becomes --input FILE --audio loop.
std::vector<std::string> argumentsWithoutJack(const std::vector<std::string> &arguments) {
    std::vector<std::string> suggested;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        if (argument == "--audio") {
            ++i;  // and its mode
        } else if (argument == "--no-connect") {
            continue;
        } else if (argument == "--capture") {
            suggested.insert(suggested.end(), {"--input", "FILE"});
        } else {
            suggested.push_back(argument);
        }
    }
    // Added even if no --audio was given; earlier ones were dropped above together with their
    // modes, so they cannot contradict this one.
    suggested.insert(suggested.end(), {"--audio", "loop"});
    return suggested;
}
