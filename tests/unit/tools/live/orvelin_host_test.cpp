// orvelin-host: its command line, and the program run for real: without a
// display, without an audio server, in a loop under Xvfb, and through a JACK
// server of its own when jackd is installed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/render/demo_phrase.h"
#include "tools/live/looping_input.h"
#include "tools/live/live_options.h"
#include "tools/render/sound_file.h"

namespace {

ParsedHostOptions parse(std::vector<std::string> arguments) { return parseHostOptions(arguments); }

TEST(HostOptions, DefaultsToTheDemoOnWhateverAudioThereIs) {
    // The list holds the options alone, without the program's name in front, so an empty list is a
    // start with no options at all.
    const ParsedHostOptions parsed = parse({});
    ASSERT_TRUE(parsed.options);
    EXPECT_EQ(parsed.options->input, InputKind::Demo);
    EXPECT_EQ(parsed.options->audio, AudioMode::Auto);
    EXPECT_EQ(parsed.options->block, 256u);
    EXPECT_TRUE(parsed.options->connectPorts);
    // Unset is not the same as 0: the parser refuses "--quit-after 0", so a run without a time
    // limit is told by the empty optional.
    EXPECT_FALSE(parsed.options->quitAfterSeconds);
}

TEST(HostOptions, ReadsEveryOption) {
    // One command line can carry all of these since none excludes another. --capture cannot join
    // them: it clashes both with --input and with --audio loop, so it is parsed separately below.
    const ParsedHostOptions parsed = parse({"--input", "take.wav", "--audio", "loop", "--block", "128", "--no-connect",
                                            "--quit-after", "2.5", "--bundle", "/b"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->input, InputKind::File);
    EXPECT_EQ(parsed.options->inputPath, "take.wav");
    EXPECT_EQ(parsed.options->audio, AudioMode::Loop);
    EXPECT_EQ(parsed.options->block, 128u);
    EXPECT_FALSE(parsed.options->connectPorts);
    // 2.5 is exact in binary, so a plain equality holds here; a value such as 0.1 would hold only
    // if read as the same double.
    EXPECT_EQ(parsed.options->quitAfterSeconds, 2.5);
    EXPECT_EQ(parsed.options->bundlePath, "/b");
    EXPECT_EQ(parse({"--capture", "--audio", "jack"}).options->input, InputKind::Capture);
    EXPECT_TRUE(parse({"-h"}).options->showHelp);
}

TEST(HostOptions, RefusesWhatCannotWork) {
    struct Case {
        std::vector<std::string> arguments;
        // Compared with the whole message, so rewording one in the parser means changing it here
        // too.
        const char *error;
    };
    // The odd values each catch a different shortcut. 8 and 5000 lie on either side of the range
    // from 16 to 4096. "256x" starts with a good number, so a parser that stops at the first
    // non-digit would take it. "nan" is a number to the C library, and a check for "0 or less" is
    // false for it, so only a check that the value is above 0 refuses it.
    const Case cases[] = {
        {{"--input"}, "--input needs a sound file"},
        {{"--input", "a.wav", "--demo"}, "give only one of --input, --demo and --capture"},
        {{"--capture", "--input", "a.wav"}, "give only one of --input, --demo and --capture"},
        {{"--audio", "alsa"}, "--audio takes auto, jack or loop, not \"alsa\""},
        {{"--audio"}, "--audio needs auto, jack or loop"},
        {{"--block", "8"}, "--block needs a whole number of frames from 16 to 4096"},
        {{"--block", "5000"}, "--block needs a whole number of frames from 16 to 4096"},
        {{"--block", "256x"}, "--block needs a whole number of frames from 16 to 4096"},
        {{"--quit-after", "0"}, "--quit-after needs a number of seconds above 0"},
        {{"--quit-after", "soon"}, "--quit-after needs a number of seconds above 0"},
        {{"--quit-after", "nan"}, "--quit-after needs a number of seconds above 0"},
        {{"--capture", "--audio", "loop"}, "--capture takes its input from JACK and cannot run with --audio loop"},
        {{"--bundle"}, "--bundle needs a folder"},
        {{"--volume", "3"}, "unknown option \"--volume\""},
    };
    for (const Case &c : cases) {
        const ParsedHostOptions parsed = parseHostOptions(c.arguments);
        EXPECT_FALSE(parsed.options) << c.error;
        EXPECT_EQ(parsed.error, c.error);
    }
}

// FILE stands for a sound file the user picks.
std::vector<std::string> withFile(std::vector<std::string> arguments) {
    // The list was passed by value, so the caller's suggestion keeps its FILE. Only an argument
    // that is exactly FILE is replaced, not one that merely contains it.
    for (std::string &argument : arguments) {
        if (argument == "FILE") argument = "take.wav";
    }
    return arguments;
}

TEST(HostOptions, WithoutJackSuggestsTheSameOptionsPlayingInALoop) {
    struct Case {
        std::vector<std::string> given;
        std::vector<std::string> suggested;
    };
    // --audio goes together with its value wherever it stands, and "--audio loop" is put at the
    // end. --capture becomes "--input FILE" in its own place, --no-connect is dropped, and the
    // rest keeps its order: "--capture --audio jack --no-connect --quit-after 5" gives "--input
    // FILE --quit-after 5 --audio loop".
    const Case cases[] = {
        {{"--audio", "jack"}, {"--audio", "loop"}},
        {{"--capture"}, {"--input", "FILE", "--audio", "loop"}},
        {{"--capture", "--audio", "jack", "--no-connect", "--quit-after", "5"},
         {"--input", "FILE", "--quit-after", "5", "--audio", "loop"}},
        {{"--input", "a.wav", "--audio", "auto", "--bundle", "/b"}, {"--input", "a.wav", "--bundle", "/b", "--audio", "loop"}},
    };
    for (const Case &c : cases) {
        const std::vector<std::string> suggested = argumentsWithoutJack(c.given);
        EXPECT_EQ(suggested, c.suggested) << c.given[0];
        // The suggestion goes back through the real parser, so that advice the program would
        // itself refuse fails here.
        const ParsedHostOptions parsed = parse(withFile(suggested));
        ASSERT_TRUE(parsed.options) << parsed.error;
        EXPECT_EQ(parsed.options->audio, AudioMode::Loop);
    }
}

TEST(LoopingInput, WrapsAroundWithoutAGap) {
    StereoAudio audio;
    audio.left = {1, 2, 3};
    audio.right = {-1, -2, -3};
    LoopingInput input(audio);
    std::vector<float> left(7), right(7);
    // Seven frames from a loop of three go round twice and end on the first frame of the third
    // round.
    input.read(left.data(), right.data(), 7);
    EXPECT_EQ(left, (std::vector<float>{1, 2, 3, 1, 2, 3, 1}));
    EXPECT_EQ(right, (std::vector<float>{-1, -2, -3, -1, -2, -3, -1}));
    // The place in the loop is kept between reads: the last one ended on 1, so this one gives 2
    // and 3. It fills only the first two frames of the buffers, and the rest still hold the
    // earlier read.
    input.read(left.data(), right.data(), 2);
    EXPECT_EQ(left[0], 2);
    EXPECT_EQ(left[1], 3);
}

TEST(LoopingInput, ResamplesToTheServerRate) {
    StereoAudio audio;
    audio.sampleRate = 24000;
    audio.left = {0, 1, 2, 3, 4};
    audio.right = audio.left;
    // Twice the rate puts a midpoint between neighbours, by linear interpolation. Five frames have
    // four gaps, so the result has 4 * 2 + 1 = 9 frames, not 10: it ends on the last input frame
    // and makes nothing up beyond it.
    const StereoAudio doubled = resampled(audio, 48000);
    EXPECT_EQ(doubled.sampleRate, 48000);
    EXPECT_EQ(doubled.left, (std::vector<float>{0, 0.5, 1, 1.5, 2, 2.5, 3, 3.5, 4}));
    EXPECT_EQ(resampled(audio, 24000).left, audio.left);
}

struct ProgramRun {
    // Stays -1 when the shell could not be started or was ended by a signal, which no expected
    // exit status equals.
    int status = -1;
    std::string output;
};

// Runs a shell command, with its standard error, and waits at most `seconds`.
ProgramRun runCommand(const std::string &command, int seconds = 60) {
    ProgramRun run;
    // timeout asks the program to end after `seconds` and kills it 5 seconds later, so a host that
    // hangs gives a status such as 124 instead of blocking the tests. timeout starts a program,
    // not shell syntax, so variables have to be set through env at the front of `command`. The
    // command goes to the shell as it is, and callers quote their own paths.
    const std::string bounded = "timeout -k 5 " + std::to_string(seconds) + " " + command + " 2>&1";
    if (FILE *pipe = popen(bounded.c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr) run.output += buffer;
        // The output has to be read to its end before this: pclose waits for the program, which
        // could be stuck writing to a full pipe.
        const int status = pclose(pipe);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return run;
}

// Quoted for the shell, since the build folder's path may contain spaces.
const std::string kHost = std::string("'") + ORVELIN_HOST_PROGRAM + "'";
// -a picks a free display number, so runs side by side do not collide. xvfb-run ends with the
// status of the program it ran, which the tests rely on. The space at the end lets the program
// follow directly.
const std::string kUnderXvfb = "xvfb-run -a -s '-screen 0 1280x800x24' ";

// "command" is built into the shell, so this needs no other tool; status 0 means the program was
// found on the path.
bool haveProgram(const char *name) { return std::system((std::string("command -v ") + name + " > /dev/null").c_str()) == 0; }

// A JACK server name nobody runs, so that no server is found.
std::string noServer() { return "env JACK_DEFAULT_SERVER=orvelin-none-" + std::to_string(getpid()) + " "; }

TEST(HostProgram, SaysSoWhenThereIsNoDisplay) {
    // Both variables are removed, so the result is the same on a desktop, under X11 or Wayland,
    // and on a build machine.
    const ProgramRun run = runCommand("env -u DISPLAY -u WAYLAND_DISPLAY " + kHost + " --quit-after 1");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("no display to show the editor on"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("xvfb-run"), std::string::npos) << run.output;
}

TEST(HostProgram, HelpAndOptionErrorsNeedNoDisplay) {
    const ProgramRun help = runCommand("env -u DISPLAY " + kHost + " --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("--audio MODE"), std::string::npos);
    const ProgramRun wrong = runCommand("env -u DISPLAY " + kHost + " --block 1");
    // Wrong options end with 2, while a run that cannot start ends with 1. The option error comes
    // first even though there is no display either.
    EXPECT_EQ(wrong.status, 2);
    EXPECT_NE(wrong.output.find("--block needs"), std::string::npos) << wrong.output;
}

TEST(HostProgram, SaysSoWhenAskedForJackWithoutAServer) {
    if (!haveProgram("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
    // Both need JACK, so a missing server is an error here. With no --audio option the host falls
    // back to the loop instead.
    for (const char *arguments : {"--audio jack", "--capture"}) {
        const ProgramRun run = runCommand(noServer() + kUnderXvfb + kHost + " --quit-after 5 " + arguments);
        EXPECT_EQ(run.status, 1) << arguments;
        EXPECT_NE(run.output.find("no JACK server is running"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("--audio loop"), std::string::npos) << run.output;
    }
}

TEST(HostProgram, WithoutAJackServerSuggestsACommandThatRuns) {
    if (!haveProgram("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
    for (const char *arguments : {"--capture", "--audio jack", "--capture --no-connect"}) {
        const ProgramRun run = runCommand(noServer() + kUnderXvfb + kHost + " --quit-after 5 " + arguments);
        EXPECT_EQ(run.status, 1) << arguments;
        const std::string marker = "play with no output device: orvelin-host ";
        const size_t at = run.output.find(marker);
        ASSERT_NE(at, std::string::npos) << run.output;
        // The suggested options end at a bracket or at the end of the line. With neither, `end` is
        // npos and the length below is cut to what is left of the output.
        const size_t end = run.output.find_first_of("(\n", at);
        std::vector<std::string> suggested;
        std::istringstream words(run.output.substr(at + marker.size(), end - at - marker.size()));
        for (std::string word; words >> word;) suggested.push_back(word);
        // The words are parsed as the user would type them, with a file name in place of FILE; the
        // suggested command itself is not started.
        const ParsedHostOptions parsed = parse(withFile(suggested));
        EXPECT_TRUE(parsed.options) << arguments << ": " << run.output << parsed.error;
    }
}

TEST(HostProgram, ABundleThatDoesNotLoadStopsItBeforeAnythingIsAnnounced) {
    if (!haveProgram("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
    const ProgramRun run = runCommand(noServer() + kUnderXvfb + kHost + " --quit-after 5 --bundle /nonexistent/bundle");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("/nonexistent/bundle/Contents/Info.plist"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("playing"), std::string::npos) << run.output;
}

TEST(HostProgram, PlaysTheDemoInRealTimeWithoutAnAudioServer) {
    if (!haveProgram("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
    const ProgramRun run = runCommand(noServer() + kUnderXvfb + kHost + " --quit-after 3");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("no JACK server is running; playing the demo phrase in a loop"), std::string::npos) << run.output;
    double seconds = 0;
    double peak = 0;
    // The space matters: the closing report says "played ", and the earlier announcement says
    // "playing", which must not match.
    const size_t at = run.output.find("played ");
    ASSERT_NE(at, std::string::npos) << run.output;
    ASSERT_EQ(std::sscanf(run.output.c_str() + at, "played %lf s through the plug-in; loudest peak %lf dB", &seconds, &peak), 2)
        << run.output;
    // Paced by the clock: about as much sound as time went by, not more.
    EXPECT_GT(seconds, 1.5);
    EXPECT_LT(seconds, 3.5);
    // Shows that the phrase was heard: silence would pass the checks of the time alone.
    EXPECT_GT(peak, -30.0);
}

TEST(HostProgram, PlaysASoundFileInALoop) {
    if (!haveProgram("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
    // The process id keeps test programs running at the same time from writing over or removing
    // each other's file.
    const std::string path = "/tmp/orvelin-host-input-" + std::to_string(getpid()) + ".wav";
    std::string error;
    // The unusual rate of 22050 Hz shows up in the announcement below, which proves that the loop
    // runs at the file's own rate.
    ASSERT_TRUE(writeFloatWav(path, makeDemoPhrase(22050.0), error)) << error;
    const ProgramRun run = runCommand(kUnderXvfb + kHost + " --audio loop --block 64 --quit-after 2 --input " + path);
    std::remove(path.c_str());
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("in a loop with no output device at 22050 Hz"), std::string::npos) << run.output;
    // No --quit-after here: the host must end by itself with status 1. If it went on playing,
    // timeout would stop it with another status.
    const ProgramRun missing = runCommand(kUnderXvfb + kHost + " --audio loop --input /nonexistent/take.wav");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.output.find("/nonexistent/take.wav"), std::string::npos) << missing.output;
}

TEST(HostProgram, PlaysThroughAJackServer) {
    if (!haveProgram("xvfb-run") || !haveProgram("jackd")) GTEST_SKIP() << "xvfb-run or jackd is not installed";
    // The same name each run: JACK's shared registry holds eight server
    // names, and the next run takes back the name a killed run left there.
    const std::string server = "orvelin-host-test";
    const pid_t jackd = fork();
    ASSERT_GE(jackd, 0);
    if (jackd == 0) {
        // Keeps jackd from asking the session bus for the sound device, which a build machine may
        // not have. The dummy driver needs no sound card, and --no-realtime no special rights.
        setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        execlp("jackd", "jackd", "--no-realtime", "-n", server.c_str(), "-d", "dummy", "-r", "48000", "-p", "256",
               static_cast<char *>(nullptr));
        // Reached only when jackd could not be started. _exit skips the exit handlers and the
        // buffered output that this copy of the test program inherited. The parent then finds no
        // server and skips the test.
        _exit(127);
    }
    // The server is up once a client can join it.
    const std::string env = "env JACK_DEFAULT_SERVER=" + server + " ";
    ProgramRun run;
    // Each attempt is a whole run of the host, and only the message about the missing server leads
    // to another. Any other failure ends the loop and reaches the checks below.
    for (int attempt = 0; attempt < 20; ++attempt) {
        run = runCommand(env + kUnderXvfb + kHost + " --audio jack --quit-after 2");
        if (run.output.find("no JACK server is running") == std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    // Before any check or skip that could leave the test, so that the server does not outlive it.
    // If jackd has already ended, its id stays reserved until waitpid, so the signal cannot hit
    // another process.
    kill(jackd, SIGTERM);
    int status = 0;
    waitpid(jackd, &status, 0);
    if (run.output.find("no JACK server is running") != std::string::npos) GTEST_SKIP() << "jackd would not start here";
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("through JACK as \"Orvelin Varov\" at 48000 Hz"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("loudest peak"), std::string::npos) << run.output;
}

}  // namespace
