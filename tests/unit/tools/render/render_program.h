// Running orvelin-render as a user does, for the program's tests: in a
// folder of its own per test, on sound files written for the test.
#pragma once

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/sound_file.h"

namespace render_program {

namespace fs = std::filesystem;

struct ProgramRun {
    int exitCode = -1;
    std::string output;  // stdout and stderr together
};

inline ProgramRun runRender(const std::string &arguments) {
    ProgramRun run;
    const std::string command = std::string(ORVELIN_RENDER_PROGRAM) + " " + arguments + " 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    std::array<char, 4096> chunk{};
    size_t got = 0;
    while ((got = fread(chunk.data(), 1, chunk.size(), pipe)) > 0) run.output.append(chunk.data(), got);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Writes `channels` channels of a test signal in the given libsndfile format:
// channel c a sine of 0.031 × (c + 1) radians a sample, so each is told apart.
inline void writeFile(const fs::path &path, int format, int channels, size_t frames, double rate = 44100.0,
                      float amplitude = 0.5f) {
    Sound sound{static_cast<int>(rate), channels, std::vector<float>(frames * static_cast<size_t>(channels))};
    for (size_t i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            sound.samples[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
                amplitude * static_cast<float>(std::sin(0.031 * static_cast<double>(i) * (c + 1)));
        }
    }
    ASSERT_TRUE(writeSound(path, sound, format)) << path << ": " << sf_strerror(nullptr);
}

// A folder of its own for each test, removed afterwards.
class RenderCli : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("orvelin-render-test-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    std::string at(const std::string &name) const { return (folder / name).string(); }

    fs::path folder;
};

}  // namespace render_program
