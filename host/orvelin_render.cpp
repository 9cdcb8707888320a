// orvelin-render: the offline host. Loads the plug-in bundle as a real host
// does, feeds it a sound file (or the built-in demo phrase) through its render
// callback, and writes the processed sound, with the rack and settings given
// on the command line delivered as page messages.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "host/bundle_loader.h"
#include "host/bundle_location.h"
#include "host/demo_phrase.h"
#include "host/pitch_plot.h"
#include "host/render_options.h"
#include "host/render_report.h"
#include "host/render_session.h"
#include "host/frame_stream.h"

namespace {

// Fails early, before any work, when a file cannot be created where asked.
bool folderWritable(const std::string &path, std::string &error) {
    // A bare file name has no parent path, so "take.wav" is checked against "."; "out/take.wav" is
    // checked against "out". Only the folder is tested: nothing is created and an existing target
    // is left alone.
    const std::filesystem::path target(path);
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    if (!std::filesystem::is_directory(folder) || access(folder.c_str(), W_OK) != 0) {
        error = "cannot write " + path + ": the folder " + folder.string() +
                " does not exist or is not writable";
        return false;
    }
    return true;
}

// Writes one JSON line per meter frame to a name that includes the process id, then renames it
// onto `path`. A reader therefore finds either the old file or the whole new one, and two renders
// running at once do not share a temporary file.
bool writeMeterLines(const std::string &path, const std::vector<MeterFrame> &meters, std::string &error) {
    const std::string temporary = path + "." + std::to_string(getpid()) + ".part";
    {
        // The inner scope closes the stream before the rename below.
        std::ofstream file(temporary);
        for (const MeterFrame &frame : meters) file << meterJsonLine(frame) << '\n';
        // Small writes can sit in the stream's buffer, so the state is tested only after a flush;
        // without it a full disk could go unnoticed until the destructor, which reports nothing.
        file.flush();
        if (!file) {
            std::filesystem::remove(temporary);
            error = "cannot write " + path;
            return false;
        }
    }
    // The error-code form of rename does not throw, so the temporary file can be removed and the
    // reason passed on.
    std::error_code renameError;
    std::filesystem::rename(temporary, path, renameError);
    if (renameError) {
        std::filesystem::remove(temporary);
        error = "cannot write " + path + ": " + renameError.message();
        return false;
    }
    return true;
}

// `fraction` must lie in 0 to 1: above 1 the count of dots would go negative and turn into a huge
// string length. Both figures round down, so 0.999 draws 39 of 40 marks and 99%. The carriage
// return redraws the same line, and the newline comes only at 1.0.
void showProgress(double fraction) {
    constexpr int kWidth = 40;
    const int filled = static_cast<int>(fraction * kWidth);
    std::fprintf(stderr, "\r[%s%s] %3d%%", std::string(static_cast<size_t>(filled), '#').c_str(),
                 std::string(static_cast<size_t>(kWidth - filled), '.').c_str(),
                 static_cast<int>(fraction * 100.0));
    if (fraction >= 1.0) std::fputc('\n', stderr);
    std::fflush(stderr);
}

int fail(const std::string &message) {
    std::cerr << "orvelin-render: " << message << '\n';
    return 1;
}

// Returns the exit status: 0 for success or help, 1 for a failed render, 2 for a bad command line.
// An early return after the sink is built leaves it uncommitted, and its destructor then removes
// the temporary file.
int run(int argc, char **argv) {
    const ParsedOptions parsed = parseRenderOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.options) {
        std::cerr << "orvelin-render: " << parsed.error << "\n(orvelin-render --help shows the options)\n";
        return 2;
    }
    const RenderOptions &options = *parsed.options;
    if (options.showHelp) {
        std::cout << renderUsage();
        return 0;
    }

    std::string error;
    // The meters and plot paths are optional and empty when not asked for, so empty ones are
    // skipped. Testing them here avoids a long render that ends with nowhere to put its readings.
    for (const std::string &path : {options.output, options.metersPath, options.plotPath}) {
        if (!path.empty() && !folderWritable(path, error)) return fail(error);
    }

    // The source is opened before the sink because the sink takes its sample rate from it.
    std::unique_ptr<FrameSource> source =
        options.input.empty() ? memorySource(makeDemoPhrase()) : openSoundFile(options.input, error);
    if (!source) return fail(error);
    const std::string name = options.input.empty() ? "the demo phrase" : options.input;
    if (!options.input.empty() && source->totalFrames() == 0) return fail(name + " holds no audio");

    FloatWavSink sink(options.output, source->sampleRate());
    if (!sink.ok()) return fail(sink.error());

    if (options.noPlugin) {
        std::vector<float> left(options.block), right(options.block);
        // A read of 0 ends the loop both at the end of the sound and on a failure, so the source's
        // error is looked at afterwards, before the commit. A damaged file thus leaves no
        // shortened output.
        while (const size_t got = source->read(left.data(), right.data(), options.block)) {
            if (!sink.write(left.data(), right.data(), got)) return fail(sink.error());
        }
        if (!source->error().empty()) return fail("reading " + name + " failed part way: " + source->error());
        return sink.commit() ? 0 : fail(sink.error());
    }

    LoadedBundle bundle;
    if (!loadBundle(findBundle(options.bundlePath), bundle, error)) return fail(error);

    SessionSetup setup;
    setup.block = options.block;
    setup.rackJson = options.rack;
    setup.settingsJson = options.settings;
    SessionResult result;
    // Progress redraws one line with carriage returns, which would clutter a log, so an empty
    // function is passed when standard error is not a terminal.
    const bool terminal = isatty(STDERR_FILENO) != 0;
    if (!runRenderSession(bundle, *source, sink, setup, result, error,
                          terminal ? ProgressFunction(showProgress) : ProgressFunction())) {
        return fail(error);
    }
    if (result.frames == 0) return fail(name + " holds no audio");
    // The sound is put in place before the readings are written. If the meters or the plot then
    // fail, the status is 1 but the rendered sound stays.
    if (!sink.commit()) return fail(sink.error());
    if (!options.metersPath.empty() && !writeMeterLines(options.metersPath, result.meters, error)) {
        return fail(error);
    }
    if (!options.plotPath.empty() &&
        !writePitchPlot(options.plotPath, result.meters, "Orvelin Varov: " + name, error)) {
        return fail(error);
    }

    std::cout << renderSummary(result);
    std::cout << "  wrote " << options.output << '\n';
    if (!options.metersPath.empty()) std::cout << "  wrote " << options.metersPath << '\n';
    if (!options.plotPath.empty()) std::cout << "  wrote " << options.plotPath << '\n';
    return 0;
}

}  // namespace

// Catching here turns an exception into a message and status 1, and it makes the stack unwind, so
// an uncommitted sink still removes its temporary file.
int main(int argc, char **argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception &e) {
        return fail(e.what());
    } catch (...) {
        return fail("unexpected failure");
    }
}
