// orvelin-render end to end: the real program on generated sound files.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/sound_file.h"

namespace {

namespace fs = std::filesystem;

struct ProgramRun {
    // Stays -1 when the pipe cannot be opened, and is set to -1 when the shell does not exit
    // normally, so neither can pass for an expected code.
    int exitCode = -1;
    std::string output;  // stdout and stderr together
};

// The shell splits the arguments at spaces and nothing here quotes them, so paths passed in must
// contain none.
ProgramRun runRender(const std::string &arguments) {
    ProgramRun run;
    const std::string command = std::string(ORVELIN_RENDER_PROGRAM) + " " + arguments + " 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    std::array<char, 4096> chunk{};
    // Read to end of file before pclose, which closes the reading end: a program still writing
    // would get SIGPIPE and its real exit code would be lost.
    size_t got = 0;
    while ((got = fread(chunk.data(), 1, chunk.size(), pipe)) > 0) run.output.append(chunk.data(), got);
    const int status = pclose(pipe);
    // pclose returns a wait status, in which exit code 2 appears as 512 on Linux, so it has to be
    // unpacked first.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Writes `channels` channels of a test signal in the given libsndfile format.
void writeFile(const fs::path &path, int format, int channels, size_t frames, double rate = 44100.0,
               float amplitude = 0.5f) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = channels;
    info.format = format;
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    // A failed assertion leaves only this helper; the calling test is marked failed but carries
    // on.
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    std::vector<float> samples(frames * static_cast<size_t>(channels));
    for (size_t i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            // Samples are interleaved by frame: with two channels, frame 3 of channel 1 is at
            // index 7. Channel c runs at c + 1 times the frequency of channel 0 (about 218 Hz at
            // 44.1 kHz), so the channels differ.
            samples[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
                amplitude * static_cast<float>(std::sin(0.031 * static_cast<double>(i) * (c + 1)));
        }
    }
    // This call counts frames, not samples; passing samples.size() would read past the buffer with
    // two or more channels.
    sf_writef_float(file, samples.data(), static_cast<sf_count_t>(frames));
    sf_close(file);
}

class RenderCli : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep tests that run at the same time out of each
        // other's folders.
        folder = fs::temp_directory_path() /
                 ("orvelin-render-test-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    std::string at(const std::string &name) const { return (folder / name).string(); }

    fs::path folder;
};

}  // namespace

TEST_F(RenderCli, BypassGivesTheInputClamped) {
    // Values beyond 1 survive in a float WAV, so the clamping seen below happens during the
    // render, not while the input is written.
    const StereoAudio loud{44100.0, {0.5f, 1.5f, -3.0f, 0.25f, 0.0f}, {-0.5f, 2.0f, 0.75f, -1.0f, 1.0f}};
    std::string error;
    ASSERT_TRUE(writeFloatWav(at("loud.wav"), loud, error)) << error;
    // With blocks of 2, the five frames take three calls, the last holding one frame. Without -o,
    // the output lands beside the input with "-orvelin" added to its name.
    const ProgramRun run = runRender(at("loud.wav") + " --set bypass=true --block 2");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    StereoAudio out;
    ASSERT_TRUE(readSoundFile(at("loud-orvelin.wav"), out, error)) << error;
    EXPECT_EQ(out.left, (std::vector<float>{0.5f, 1.0f, -1.0f, 0.25f, 0.0f}));
    EXPECT_EQ(out.right, (std::vector<float>{-0.5f, 1.0f, 0.75f, -1.0f, 1.0f}));
}

TEST_F(RenderCli, DefaultRackChangesTheSoundAndReportsIt) {
    writeFile(at("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 22050);
    const ProgramRun run = runRender(at("in.wav") + " -o " + at("out.wav") + " --meters " + at("m.jsonl") +
                              " --plot " + at("p.svg"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("real time"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("deepest gain reduction"), std::string::npos);
    StereoAudio in;
    StereoAudio out;
    std::string error;
    ASSERT_TRUE(readSoundFile(at("in.wav"), in, error));
    ASSERT_TRUE(readSoundFile(at("out.wav"), out, error));
    ASSERT_EQ(out.frames(), in.frames());
    EXPECT_NE(out.left, in.left);
    EXPECT_TRUE(fs::file_size(at("p.svg")) > 1000);
    // One meter line per render call of 512 frames.
    std::ifstream lines(at("m.jsonl"));
    int count = 0;
    for (std::string line; std::getline(lines, line);) ++count;
    // Division rounded up: 43 full calls cover 22016 frames and a 44th takes the remaining 34, so
    // 44 lines are expected.
    EXPECT_EQ(count, (22050 + 511) / 512);
}

TEST_F(RenderCli, ReadsMonoAndFlacAndKeepsTheRate) {
    struct Case {
        const char *name;
        int format;
        int channels;
        double rate;
    };
    const Case cases[] = {
        {"mono.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, 48000.0},
        {"stereo.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44100.0},
        {"mono.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 22050.0},
    };
    // Each case writes the same out.wav. The three rates all differ, so a file left over from the
    // previous case would fail the rate check.
    for (const Case &c : cases) {
        writeFile(at(c.name), c.format, c.channels, 9000, c.rate);
        const ProgramRun run = runRender(at(c.name) + " -o " + at("out.wav") + " --set bypass=true");
        ASSERT_EQ(run.exitCode, 0) << c.name << ": " << run.output;
        StereoAudio out;
        std::string error;
        ASSERT_TRUE(readSoundFile(at("out.wav"), out, error));
        EXPECT_EQ(out.sampleRate, c.rate) << c.name;
        EXPECT_EQ(out.frames(), 9000u) << c.name;
        // A mono input has to come out as two identical channels.
        if (c.channels == 1) {
            EXPECT_EQ(out.left, out.right) << c.name;
        }
    }
}

TEST_F(RenderCli, FailuresAreClearAndLeaveNoOutput) {
    writeFile(at("six.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 6, 1000);
    writeFile(at("empty.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 0);
    writeFile(at("ok.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 1000);
    {
        // The inner scope closes the stream, which flushes the bytes to disk before the program
        // opens the file.
        std::ofstream truncated(at("junk.wav"));
        truncated << "RIFF\x10\x00\x00\x00WAVEfmt ";
    }
    struct Case {
        std::string arguments;
        int exitCode;
        const char *mention;
    };
    // Exit code 1 stands for files or a bundle that cannot be used, 2 for a command line that is
    // refused.
    const Case cases[] = {
        {at("missing.wav") + " -o " + at("out.wav"), 1, "cannot read"},
        {at("junk.wav") + " -o " + at("out.wav"), 1, "cannot read"},
        {at("six.wav") + " -o " + at("out.wav"), 1, "6 channels"},
        {at("empty.wav") + " -o " + at("out.wav"), 1, "no audio"},
        {at("ok.wav") + " -o " + at("no/such/folder/out.wav"), 1, "not writable"},
        {at("ok.wav") + " -o " + at("out.wav") + " --set nope=1", 2, "valid keys"},
        {at("ok.wav") + " -o " + at("out.wav") + " --bogus", 2, "unknown option"},
        {at("ok.wav") + " -o " + at("out.wav") + " --bundle " + at("nothing"), 1, "Info.plist"},
    };
    for (const Case &c : cases) {
        const ProgramRun run = runRender(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments << "\n" << run.output;
        EXPECT_NE(run.output.find(c.mention), std::string::npos) << run.output;
        // Nothing deletes out.wav between cases, so a file left by one case would make the later
        // ones fail too; look at the first failure.
        EXPECT_FALSE(fs::exists(at("out.wav"))) << c.arguments;
    }
    // Nothing half-written is left in the folder either.
    for (const auto &entry : fs::directory_iterator(folder)) {
        EXPECT_EQ(entry.path().string().find(".part"), std::string::npos) << entry.path();
    }
}
