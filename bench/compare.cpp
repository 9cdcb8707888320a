// Side-by-side speed of orvelin-render against the Debian tools a user would
// reach for instead, on the same generated 60-second vocal-like file, in one
// run: whole-process CPU time (user + system, from the kernel's accounting of
// each child) of each command, minus the same tool's cost of merely reading
// and writing the file, so that each ratio speaks of the processing alone.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "tests/support/sound_file.h"
#include "tools/render/demo_phrase.h"
#include "tools/render/sound_file.h"

extern char **environ;

namespace {

namespace fs = std::filesystem;

using Command = std::vector<std::string>;

// CPU seconds one run of the command took, or a negative value on failure.
double childCpuSeconds(const Command &command) {
    std::vector<char *> argv;
    for (const std::string &argument : command) argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1.0;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return -1.0;
    }
    const auto seconds = [](const timeval &t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The least CPU time over several runs of a list of commands run one after
// another (a mono tool runs once per channel): the least is the run the rest
// of the machine disturbed least.
double leastCpuSeconds(const std::vector<Command> &commands, int runs) {
    double least = -1.0;
    for (int run = 0; run < runs; ++run) {
        double total = 0.0;
        for (const Command &command : commands) {
            const double seconds = childCpuSeconds(command);
            if (seconds < 0.0) return -1.0;
            total += seconds;
        }
        least = least < 0.0 ? total : std::min(least, total);
    }
    return least;
}

struct Contender {
    std::string name;
    std::vector<Command> process;
    std::vector<Command> copy;
};

struct Comparison {
    std::string job;
    Contender ours;
    Contender theirs;
};

double netSeconds(const Contender &contender, int runs, bool &ok) {
    const double processing = leastCpuSeconds(contender.process, runs);
    const double copying = leastCpuSeconds(contender.copy, runs);
    ok = processing >= 0.0 && copying >= 0.0;
    return std::max(processing - copying, 1e-6);
}

// lv2bench's time for one plug-in over `seconds` of 44.1 kHz audio; 0 when
// it did not run. The least of three runs.
double lv2benchSeconds(const std::string &lv2Path, const std::string &uri, double seconds) {
    double least = 0.0;
    for (int run = 0; run < 3; ++run) {
        const std::string command = "LV2_PATH='" + lv2Path + "' lv2bench -b 512 -n " +
                                    std::to_string(static_cast<long>(seconds * 44100.0)) + " '" + uri + "' 2>/dev/null";
        FILE *pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) return 0.0;
        char line[512];
        double taken = 0.0;
        while (std::fgets(line, sizeof line, pipe) != nullptr) {
            char name[400];
            double value = 0.0;
            if (std::sscanf(line, "%lf %399s", &value, name) == 2 && uri == name) taken = value;
        }
        pclose(pipe);
        if (taken <= 0.0) return 0.0;
        least = least == 0.0 ? taken : std::min(least, taken);
    }
    return least;
}

}  // namespace

int main(int argc, char **argv) {
    std::string render = "build/bin/orvelin-render";
    std::string folder = "build/compare-files";
    std::string lv2Path = "build/lv2-bundles:/usr/lib/lv2";
    double seconds = 60.0;
    int runs = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--render") render = argv[i + 1];
        else if (option == "--folder") folder = argv[i + 1];
        else if (option == "--lv2-path") lv2Path = argv[i + 1];
        else if (option == "--seconds") seconds = std::atof(argv[i + 1]);
        else if (option == "--runs") runs = std::atoi(argv[i + 1]);
        else {
            std::cerr << "usage: compare [--render PATH] [--folder DIR] [--lv2-path PATH] [--seconds S] [--runs N]\n";
            return 2;
        }
    }
    std::error_code made;
    fs::create_directories(folder, made);
    if (made) {
        std::cerr << "compare: cannot make the folder " << folder << ": " << made.message() << '\n';
        return 1;
    }
    const std::string voice = folder + "/voice.wav";
    const std::string left = folder + "/voice-left.wav";
    const std::string right = folder + "/voice-right.wav";
    const std::string out = folder + "/out.wav";

    // The demo phrase, repeated to the length asked for.
    const StereoAudio phrase = makeDemoPhrase(44100.0);
    StereoAudio audio;
    audio.sampleRate = phrase.sampleRate;
    const auto frames = static_cast<size_t>(seconds * audio.sampleRate);
    audio.left.resize(frames);
    audio.right.resize(frames);
    for (size_t i = 0; i < frames; ++i) {
        audio.left[i] = phrase.left[i % phrase.frames()];
        audio.right[i] = phrase.right[i % phrase.frames()];
    }
    std::string error;
    const auto rate = static_cast<int>(audio.sampleRate);
    if (!writeFloatWav(voice, audio, error) || !writeSound(left, Sound{rate, 1, audio.left}) ||
        !writeSound(right, Sound{rate, 1, audio.right})) {
        std::cerr << "compare: cannot write the test files in " << folder << '\n';
        return 1;
    }

    const auto orvelin = [&](std::vector<std::string> extra) {
        Command command{render, voice, "-o", out};
        command.insert(command.end(), extra.begin(), extra.end());
        return std::vector<Command>{command};
    };
    const std::vector<Command> orvelinCopy = orvelin({"--no-plugin"});
    const std::vector<Command> soxCopy{{"sox", voice, out}};
    const std::string autotune = "http://gareus.org/oss/lv2/fat1";
    // A plug-in that only passes the sound through: lv2file's own cost.
    const std::string passThrough = "http://gareus.org/oss/lv2/nodelay";
    const auto perChannel = [&](const std::string &plugin) {
        return std::vector<Command>{{"lv2file", "--ignore-clipping", "-i", left, "-o", out, plugin},
                                    {"lv2file", "--ignore-clipping", "-i", right, "-o", out, plugin}};
    };

    const std::vector<Comparison> comparisons{
        {"reverb", {"orvelin REVERB", orvelin({"--rack", "REVERB"}), orvelinCopy},
         {"sox reverb", {{"sox", voice, out, "reverb"}}, soxCopy}},
        {"compressor", {"orvelin COMP", orvelin({"--rack", "COMP"}), orvelinCopy},
         {"sox compand", {{"sox", voice, out, "compand", "0.001,0.1", "6:-70,-70,-18,-18,0,-13.5", "4"}}, soxCopy}},
        {"pitch correction", {"orvelin TUNE", orvelin({"--rack", "TUNE"}), orvelinCopy},
         {"x42 autotune x2", perChannel(autotune), perChannel(passThrough)}},
        {"default rack", {"orvelin TUNE,COMP,REVERB", orvelin({}), orvelinCopy},
         {"sox reverb", {{"sox", voice, out, "reverb"}}, soxCopy}},
    };

    std::printf("%.0f s of 44.1 kHz stereo audio, least CPU time of %d runs, file I/O subtracted\n\n",
                seconds, runs);
    std::printf("%-18s %-26s %10s %-18s %10s %8s\n", "job", "orvelin", "x realtime", "other tool",
                "x realtime", "ratio");
    int failures = 0;
    for (const Comparison &c : comparisons) {
        bool oursOk = false;
        bool theirsOk = false;
        const double ours = netSeconds(c.ours, runs, oursOk);
        const double theirs = netSeconds(c.theirs, runs, theirsOk);
        if (!oursOk || !theirsOk) {
            std::printf("%-18s %s\n", c.job.c_str(), !oursOk ? "orvelin-render failed" : "the other tool failed or is missing");
            ++failures;
            continue;
        }
        std::printf("%-18s %-26s %9.0fx %-18s %9.0fx %7.2fx\n", c.job.c_str(), c.ours.name.c_str(),
                    seconds / ours, c.theirs.name.c_str(), seconds / theirs, theirs / ours);
    }
    std::printf("\nratio: the other tool's processing time over ours (above 1: orvelin is faster)\n");

    // The LV2 plug-in and x42 autotune in one harness, lv2bench (its own
    // signal, 512-frame blocks); autotune is mono, so it runs twice.
    const double benchSeconds = 100.0;
    const double varov = lv2benchSeconds(lv2Path, "urn:orvelin:varov", benchSeconds);
    const double x42 = lv2benchSeconds(lv2Path, autotune, benchSeconds);
    if (varov > 0.0 && x42 > 0.0) {
        std::printf("\nlv2bench, %.0f s at 512 frames: orvelin-varov.lv2 (default rack) %.0fx, x42 autotune x2 %.0fx, "
                    "ratio %.2fx\n",
                    benchSeconds, benchSeconds / varov, benchSeconds / (2.0 * x42), 2.0 * x42 / varov);
    } else {
        std::printf("\nlv2bench: %s\n", varov > 0.0 ? "x42 autotune is missing" : "orvelin-varov.lv2 did not run");
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}
