// orvelin-render: the offline host. Loads the plug-in bundle as a real host
// does, feeds it a sound file (or the built-in demo phrase) through its render
// callback, and writes the processed sound, with the rack and settings given
// on the command line delivered as page messages.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine_state.h"
#include "tools/unit_loader/bundle_loader.h"
#include "tools/unit_loader/bundle_location.h"
#include "tools/render/demo_phrase.h"
#include "tools/render/file_identity.h"
#include "tools/render/interrupt_cleanup.h"
#include "tools/render/output_file.h"
#include "tools/render/pitch_plot.h"
#include "tools/render/render_options.h"
#include "tools/render/render_report.h"
#include "tools/render/render_session.h"
#include "tools/render/frame_stream.h"

#include <nlohmann/json.hpp>

namespace {

bool writeMeterLines(OutputFile &output, const std::vector<MeterFrame> &meters, std::string &error) {
    constexpr size_t kChunk = 1 << 16;
    std::string text;
    // Runs one step past the last meter so that the remainder is flushed by the same code as the
    // full 64 KiB chunks. With no meters nothing is written, but the output is still committed.
    for (size_t i = 0; i <= meters.size(); ++i) {
        if (i < meters.size()) text += meterJsonLine(meters[i]) + '\n';
        if (text.size() >= kChunk || (i == meters.size() && !text.empty())) {
            // A failed write returns before commit, so a partial log is never committed from here.
            if (!writeAll(output.descriptor(), text.data(), text.size())) {
                error = "cannot write " + output.shownName() + ": " + std::strerror(errno);
                return false;
            }
            text.clear();
        }
    }
    return output.commit(error);
}

// The sung pitch the meters showed at the end of each render call, moved by
// the transposition as the notes are: the finest record of it the plug-in
// publishes (the tracker decides every 192 frames; a call of 512 spans
// about three decisions).
std::vector<SungPitch> sungPitches(const SessionResult &result, const std::optional<std::string> &settings) {
    double transpose = 0.0;
    if (settings) {
        // With exceptions turned off, malformed JSON gives a discarded value, which is not an
        // object; the transposition then stays 0 and the render's result is still usable.
        const auto parsed = nlohmann::json::parse(*settings, nullptr, false);
        if (parsed.is_object() && parsed.contains("transposeSt") && parsed["transposeSt"].is_number()) {
            transpose = parsed["transposeSt"].get<double>();
        }
    }
    std::vector<SungPitch> sung;
    sung.reserve(result.meters.size());
    for (const MeterFrame &frame : result.meters) {
        const float raw = frame.meters.rawMidi;
        // Seconds become frames at the session's rate, the scale the notes are on: 0.5 s at 48000
        // Hz is frame 24000. A reading without a pitch must stay 0, since adding a transposition
        // of 12 would turn it into note 12 and bendsAlongNotes would no longer skip it.
        sung.push_back({std::llround(frame.seconds * result.sampleRate),
                        raw > 0.0f ? static_cast<float>(raw + transpose) : 0.0f});
    }
    return sung;
}

// Redraws one line on standard error by returning to its start, and moves to a new line only once
// the fraction reaches 1. The fraction has to lie in 0…1, since both bar lengths are computed from
// it: 0.5 gives 20 marks, 20 dots and 50%.
void showProgress(double fraction) {
    constexpr int kWidth = 40;
    const int filled = static_cast<int>(fraction * kWidth);
    std::fprintf(stderr, "\r[%s%s] %3d%%", std::string(static_cast<size_t>(filled), '#').c_str(),
                 std::string(static_cast<size_t>(kWidth - filled), '.').c_str(),
                 static_cast<int>(fraction * 100.0));
    if (fraction >= 1.0) std::fputc('\n', stderr);
    std::fflush(stderr);
}

// Returns the exit status 1 so that a caller can print and leave in one statement; errors in the
// options use 2 instead, in run.
int fail(const std::string &message) {
    std::cerr << "orvelin-render: " << message << '\n';
    return 1;
}

// The length a WAV stream's header may announce: only an input that is a
// regular file or the demo says it reliably (a WAV piped in may say
// "unknown" in a way libsndfile reads as a huge number).
size_t announcedFrames(const RenderOptions &options, const FrameSource &source) {
    struct stat status {};
    // Standard input counts as not regular even when the shell redirects a file into it, because
    // "-" is never passed to stat. A failed stat also gives 0 frames, so no length is announced.
    const bool regular = options.input.empty() ||
                         (options.input != "-" && stat(options.input.c_str(), &status) == 0 && S_ISREG(status.st_mode));
    return regular ? source.totalFrames() : 0;
}

// The sound's plan is always made; the other three keep their defaults unless their option gave a
// path, so they may be used only behind the same test of that path.
struct OutputPlans {
    OutputPlan sound, meters, plot, midi;
};

// Nothing is opened, let alone written, until every name is known to be safe.
bool planOutputs(const RenderOptions &options, OutputPlans &plans, std::string &error) {
    // Each name is paired with the standard stream of its direction, input or output. All names go
    // into one list so that every pair can be compared, an input with an output as well as two
    // outputs.
    std::vector<NamedFile> names;
    if (!options.input.empty()) names.push_back({"the input", options.input, STDIN_FILENO});
    if (options.targetMidi) names.push_back({"--target-midi", options.targetMidi->path, STDIN_FILENO});
    names.push_back({"-o", options.output, STDOUT_FILENO});
    if (!options.metersPath.empty()) names.push_back({"--meters", options.metersPath, STDOUT_FILENO});
    if (!options.plotPath.empty()) names.push_back({"--plot", options.plotPath, STDOUT_FILENO});
    if (!options.midiPath.empty()) names.push_back({"--midi", options.midiPath, STDOUT_FILENO});
    // An empty answer means no conflict. This runs before the first planOutput, so a clash is
    // reported ahead of any problem with a single path.
    if (std::string conflict = sameFileConflict(names); !conflict.empty()) {
        error = std::move(conflict);
        return false;
    }
    if (!planOutput(options.output, plans.sound, error)) return false;
    if (!options.metersPath.empty() && !planOutput(options.metersPath, plans.meters, error)) return false;
    if (!options.plotPath.empty() && !planOutput(options.plotPath, plans.plot, error)) return false;
    if (!options.midiPath.empty() && !planOutput(options.midiPath, plans.midi, error)) return false;
    // Needs the kind that planOutput has just filled in. Only the sound depends on a format's
    // ability to stream; the meter lines and the MIDI bytes are written front to back anyway.
    if (plans.sound.kind != OutputKind::File && !writesAsStream(options.outputFormat)) {
        error = "cannot write " + options.output + " as a stream in " + options.outputFormat.name +
                ": libsndfile cannot write it front to back in one pass. Formats that stream: " +
                streamableExtensions();
        return false;
    }
    return true;
}

// The sound to process, and the name messages call it by.
struct Input {
    std::unique_ptr<FrameSource> source;
    std::string name;
};

bool openInput(const RenderOptions &options, Input &input, std::string &error) {
    // An empty input option selects the built-in phrase. Only openSoundFile is given the error
    // text to fill, so a null source is reported with its message.
    input.source = options.input.empty() ? memorySource(makeDemoPhrase()) : openSoundFile(options.input, error);
    if (!input.source) return false;
    input.name = options.input.empty() ? "the demo phrase"
                 : options.input == "-" ? "standard input"
                                        : options.input;
    // Catches a source that already states a length of 0, before the bundle is loaded or an output
    // opened. renderThroughPlugin tests again with the frames that were really processed.
    if (!options.input.empty() && input.source->totalFrames() == 0) {
        error = input.name + " holds no audio";
        return false;
    }
    // Only a warning: the render goes on. A plain copy never passes through the engine, so the
    // limit does not concern it.
    if (!options.noPlugin && input.source->sampleRate() < kLowestEngineRate) {
        std::cerr << "orvelin-render: warning: " << input.name << " runs at " << input.source->sampleRate()
                  << " Hz, below the plug-in's lowest rate, " << kLowestEngineRate
                  << " Hz: it is processed as if it ran at that rate, so its notes and times come out wrong\n";
    }
    return true;
}

struct Outputs {
    OutputFile sound, meters, plot, midi;
};

bool openOutputs(const RenderOptions &options, const OutputPlans &plans, Outputs &outputs, std::string &error) {
    // Installed ahead of the first open, so that the signals are already handled when the first
    // temporary file can appear.
    installInterruptCleanup("orvelin-render");
    // A reader that goes away (| head) ends the render through a failed
    // write, which removes the other outputs' unfinished files, rather than
    // through a signal that would leave them.
    signal(SIGPIPE, SIG_IGN);
    // Outputs open in a fixed order and the first failure stops the rest; the caller then leaves
    // run, which destroys the ones already open.
    if (!outputs.sound.open(plans.sound, error)) return false;
    if (!options.metersPath.empty() && !outputs.meters.open(plans.meters, error)) return false;
    if (!options.plotPath.empty() && !outputs.plot.open(plans.plot, error)) return false;
    if (!options.midiPath.empty() && !outputs.midi.open(plans.midi, error)) return false;
    return true;
}

// --no-plugin: the input goes to the output as it is, through the same
// reading and writing.
int copyWithoutPlugin(const RenderOptions &options, const Input &input, SoundSink &sink) {
    std::vector<float> left(options.block), right(options.block);
    // A read may return fewer frames than the block, so the count it gave is what gets written,
    // not the block size. Zero ends the loop.
    while (const size_t got = input.source->read(left.data(), right.data(), options.block)) {
        if (!sink.write(left.data(), right.data(), got)) return fail(sink.error());
    }
    // A read that fails also ends the loop with 0, so the error text is what tells a broken input
    // from a finished one. It has to be checked before commit, or a cut-off copy would be put in
    // place as if complete.
    if (!input.source->error().empty()) {
        return fail("reading " + input.name + " failed part way: " + input.source->error());
    }
    return sink.commit() ? 0 : fail(sink.error());
}

bool renderThroughPlugin(const RenderOptions &options, const LoadedBundle &bundle, const Input &input,
                         SoundSink &sink, SessionResult &result, std::string &error) {
    SessionSetup setup;
    setup.block = options.block;
    setup.rackJson = options.rack;
    setup.settingsJson = options.settings;
    // The setup points into the options rather than holding its own list, so the options must
    // outlive the session; run keeps them until it returns.
    if (options.targetMidi) setup.midiMessages = &options.targetMidi->input.messages;
    // The bar is meant for a terminal. When standard error goes to a file or pipe, an empty
    // function is passed instead, which keeps carriage returns out of logs.
    const bool terminal = isatty(STDERR_FILENO) != 0;
    if (!runRenderSession(bundle, *input.source, sink, setup, result, error,
                          terminal ? ProgressFunction(showProgress) : ProgressFunction())) {
        return false;
    }
    // Tested before commit, so an input that turns out to be empty does not leave a committed
    // sound file.
    if (result.frames == 0) {
        error = input.name + " holds no audio";
        return false;
    }
    if (!sink.commit()) {
        error = sink.error();
        return false;
    }
    return true;
}

bool writeMidi(const RenderOptions &options, const SessionResult &result, OutputFile &output, std::string &error) {
    // Built from the same result as the notes, with both positions in frames at result.sampleRate,
    // so bends and notes line up in the file.
    const std::vector<MidiBend> bends =
        options.midiBends ? bendsAlongNotes(result.notes.notes, sungPitches(result, options.settings))
                          : std::vector<MidiBend>{};
    // The whole file is built in memory first, because each chunk states its length ahead of its
    // contents. The bends are passed as null when not asked for, since an empty list would still
    // add a bend track.
    const std::string bytes =
        standardMidiFile(result.notes.notes, result.sampleRate,
                         {options.midiTicksPerQuarter, options.midiBeatsPerMinute},
                         options.midiBends ? &bends : nullptr);
    if (!writeAll(output.descriptor(), bytes.data(), bytes.size())) {
        error = "cannot write " + output.shownName() + ": " + std::strerror(errno);
        return false;
    }
    return output.commit(error);
}

// The meter log, the pitch plot and the MIDI file, each where asked for.
bool writeSideOutputs(const RenderOptions &options, const SessionResult &result, const std::string &inputName,
                      Outputs &outputs, std::string &error) {
    // The sound has already been committed when this runs, so a failure here ends the program with
    // status 1 but leaves the sound file in place. The outputs are written in turn, and after a
    // failure the later ones are not attempted.
    if (!options.metersPath.empty() && !writeMeterLines(outputs.meters, result.meters, error)) return false;
    if (!options.plotPath.empty() &&
        !writePitchPlot(outputs.plot, result.meters, "Orvelin Varov: " + inputName, error)) {
        return false;
    }
    if (!options.midiPath.empty() && !writeMidi(options, result, outputs.midi, error)) return false;
    return true;
}

void reportRender(const RenderOptions &options, const SessionResult &result, const Outputs &outputs) {
    // Whatever else goes to standard output, the summary must not mix into it.
    const bool standardOutputTaken = options.output == "-" || options.metersPath == "-" || options.midiPath == "-";
    std::ostream &report = standardOutputTaken ? std::cerr : std::cout;
    // Turns the optional into a plain pointer, null when no target MIDI file was given.
    report << renderSummary(result, options.tuneInRack, options.targetMidi ? &*options.targetMidi : nullptr);
    if (!options.rackNote.empty()) report << "  rack: " << options.rackNote << '\n';
    report << "  wrote " << outputs.sound.shownName() << " (" << options.outputFormat.name
           << (outputs.sound.isStream() ? ", as a stream" : "") << ")\n";
    if (!options.metersPath.empty()) report << "  wrote " << outputs.meters.shownName() << '\n';
    if (!options.plotPath.empty()) report << "  wrote " << outputs.plot.shownName() << '\n';
    if (!options.midiPath.empty()) {
        const size_t count = result.notes.notes.size();
        report << "  wrote " << outputs.midi.shownName() << " (" << count << (count == 1 ? " note" : " notes")
               << (options.midiBends ? ", with the sung pitch as bends" : "")
               << (options.tuneInRack ? "" : "; no TUNE in the rack, so no notes were heard") << ")\n";
    }
}

int run(int argc, char **argv) {
    // The program's own name is left out of the arguments.
    const ParsedOptions parsed = parseRenderOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.options) {
        std::cerr << "orvelin-render: " << parsed.error << "\n(orvelin-render --help shows the options)\n";
        return 2;
    }
    // A reference into parsed, which lives until run returns; the pointer to the MIDI messages in
    // the session's setup relies on that.
    const RenderOptions &options = *parsed.options;
    if (options.showHelp) {
        std::cout << renderUsage();
        return 0;
    }
    for (const std::string &warning : parsed.warnings) std::cerr << "orvelin-render: " << warning << '\n';

    std::string error;
    OutputPlans plans;
    // The order from here on keeps failures cheap: names are checked, then the input is opened and
    // the bundle loaded, and only then are outputs opened. A misspelt input or a missing bundle
    // therefore touches no output.
    if (!planOutputs(options, plans, error)) return fail(error);
    Input input;
    if (!openInput(options, input, error)) return fail(error);
    LoadedBundle bundle;
    // With --no-plugin the bundle stays empty, which is fine because copyWithoutPlugin never
    // receives it.
    if (!options.noPlugin && !loadBundle(findBundle(options.bundlePath), bundle, error)) return fail(error);

    Outputs outputs;
    if (!openOutputs(options, plans, outputs, error)) return fail(error);
    // Declared after outputs and so destroyed before them, which matters because it is built on
    // outputs.sound. The constructor returns no status, hence the ok() test that follows.
    SoundSink sink(outputs.sound, options.outputFormat, input.source->sampleRate(),
                   announcedFrames(options, *input.source));
    if (!sink.ok()) return fail(sink.error());
    if (options.noPlugin) return copyWithoutPlugin(options, input, sink);

    SessionResult result;
    // The short circuit keeps the side outputs from being written unless the render succeeded, as
    // they are made from its result.
    if (!renderThroughPlugin(options, bundle, input, sink, result, error) ||
        !writeSideOutputs(options, result, input.name, outputs, error)) {
        return fail(error);
    }
    // Reached only when every requested output was committed, so the "wrote" lines are true when
    // printed.
    reportRender(options, result, outputs);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    // Catching here ensures that the objects in run are destroyed when something throws; an
    // exception that nobody catches may end the program without unwinding the stack. The second
    // handler covers thrown values not derived from std::exception.
    try {
        return run(argc, argv);
    } catch (const std::exception &e) {
        return fail(e.what());
    } catch (...) {
        return fail("unexpected failure");
    }
}
