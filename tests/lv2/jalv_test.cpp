// jalv, a real-time LV2 host, runs the plug-in on a JACK server of the test's
// own: a tone played in comes out processed (an octave up through TUNE with
// the transposition at +12), so the recording is the plug-in's sound.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

bool have(const char *program) { return std::system((std::string("command -v ") + program + " > /dev/null 2>&1").c_str()) == 0; }

// The rate of rising zero crossings over the loudest second of the left side.
double frequencyOf(const fs::path &path, float &peak) {
    SF_INFO info{};
    SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr || info.channels != 2) return 0.0;
    std::vector<float> frames(static_cast<size_t>(info.frames) * 2);
    sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    std::vector<float> left;
    for (size_t i = 0; i < frames.size(); i += 2) left.push_back(frames[i]);
    peak = 0.0f;
    size_t start = 0;
    for (size_t i = 0; i < left.size(); ++i) {
        peak = std::max(peak, std::fabs(left[i]));
        if (start == 0 && std::fabs(left[i]) > 0.1f) start = i;
    }
    // Past the tracker's first decisions, one second of the tone.
    start += static_cast<size_t>(info.samplerate / 2);
    const size_t end = std::min(left.size(), start + static_cast<size_t>(info.samplerate));
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = start + 1; i < end; ++i) {
        if (left[i - 1] < 0.0f && left[i] >= 0.0f) {
            const double t = static_cast<double>(i - 1) + left[i - 1] / (left[i - 1] - left[i]);
            if (first < 0.0) first = t;
            last = t;
            ++crossings;
        }
    }
    return crossings > 1 ? info.samplerate * (crossings - 1) / (last - first) : 0.0;
}

TEST(JalvHost, ATonePlayedInComesOutProcessed) {
    for (const char *program : {"jalv", "jackd", "jack-play", "jack-record", "jack_connect", "jack_lsp"}) {
        if (!have(program)) GTEST_SKIP() << program << " is not installed";
    }
    const fs::path folder = fs::temp_directory_path() / ("orvelin-jalv-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path tone = folder / "tone.wav", recording = folder / "recording.wav";
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE *file = sf_open(tone.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    std::vector<float> frames;
    for (int i = 0; i < 3 * 44100; ++i) {
        const auto v = static_cast<float>(0.4 * std::sin(2.0 * std::numbers::pi * 220.0 * i / 44100.0));
        frames.push_back(v);
        frames.push_back(v);
    }
    sf_writef_float(file, frames.data(), 3 * 44100);
    sf_close(file);

    const std::string command = std::string(ORVELIN_TEST_SOURCE_DIR "/lv2/run_in_jalv.sh ") +
                                fs::path(ORVELIN_TEST_LV2_BUNDLE).parent_path().string() + " " + tone.string() + " " +
                                recording.string() + " 4 -c transpose=12";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    float peak = 0.0f;
    const double hz = frequencyOf(recording, peak);
    EXPECT_GT(peak, 0.1f) << "the recording is silent";
    EXPECT_NEAR(hz, 440.0, 440.0 * 0.01) << "the recording is not the tone an octave up";
    fs::remove_all(folder);
}

}  // namespace
