// jalv, a real-time LV2 host, runs the plug-in on a JACK server of the test's
// own: a tone played in comes out processed (an octave up through TUNE with
// the transposition at +12), so the recording is the plug-in's sound.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/tone_frequency.h"

namespace {

namespace fs = std::filesystem;

bool have(const char *program) { return std::system((std::string("command -v ") + program + " > /dev/null 2>&1").c_str()) == 0; }

TEST(JalvHost, ATonePlayedInComesOutProcessed) {
    for (const char *program : {"jalv", "jackd", "jack-play", "jack-record", "jack_connect", "jack_lsp"}) {
        if (!have(program)) GTEST_SKIP() << program << " is not installed";
    }
    const fs::path folder = fs::temp_directory_path() / ("orvelin-jalv-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path tone = folder / "tone.wav", recording = folder / "recording.wav";
    ASSERT_TRUE(writeSound(tone, stereoTone(220.0, 3.0)));

    const std::string command = std::string(ORVELIN_TEST_SOURCE_DIR "/hosts/run_in_jalv.sh ") +
                                fs::path(ORVELIN_TEST_LV2_BUNDLE).parent_path().string() + " " + tone.string() + " " +
                                recording.string() + " 4 -c transpose=12";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    float peak = 0.0f;
    const double hz = toneFrequency(recording, peak);
    EXPECT_GT(peak, 0.1f) << "the recording is silent";
    // Within 3 % (a semitone is 6 %): a JACK server without real-time
    // scheduling on a loaded machine now and then drops a period.
    EXPECT_NEAR(hz, 440.0, 440.0 * 0.03) << "the recording is not the tone an octave up";
    fs::remove_all(folder);
}

}  // namespace
