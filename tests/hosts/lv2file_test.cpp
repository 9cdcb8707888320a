// A host we did not write: lv2file renders a file through the LV2 plug-in,
// and its samples equal orvelin-render's through the Audio Unit, for the
// same settings given as ports and as settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "formats/lv2/plugin/lv2_presets.h"
#include "tests/support/sound_file.h"

namespace {

namespace fs = std::filesystem;

bool run(const std::string &command) { return std::system((command + " > /dev/null 2>&1").c_str()) == 0; }

// The demo phrase as a file, and both programs run on it: the same sound
// must come out of each.
class Lv2FileHost : public testing::Test {
protected:
    void SetUp() override {
        if (!run("command -v lv2file")) GTEST_SKIP() << "lv2file is not installed";
        fs::create_directories(folder);
        ASSERT_TRUE(run(std::string(ORVELIN_RENDER_PROGRAM) + " --no-plugin -o " + input.string()));
    }
    void TearDown() override { fs::remove_all(folder); }

    // orvelin-render with `options`, and lv2file with `lv2fileOptions`.
    void expectTheSameSound(const std::string &options, const std::string &lv2fileOptions, const std::string &what) {
        const fs::path ours = folder / "au.wav", theirs = folder / "lv2.wav";
        ASSERT_TRUE(run(std::string(ORVELIN_RENDER_PROGRAM) + " " + input.string() + " -o " + ours.string() + " " + options))
            << what;
        ASSERT_TRUE(run("LV2_PATH=" + fs::path(ORVELIN_TEST_LV2_BUNDLE).parent_path().string() + " lv2file " +
                        lv2fileOptions + " -i " + input.string() + " -o " + theirs.string() + " urn:orvelin:varov"))
            << what;
        const std::vector<float> expected = soundOf(ours).samples;
        ASSERT_FALSE(expected.empty()) << what;
        EXPECT_EQ(soundOf(theirs).samples, expected) << what;
    }

    const fs::path folder = fs::temp_directory_path() / ("orvelin-lv2file-" + std::to_string(getpid()));
    const fs::path input = folder / "in.wav";
};

struct SameSound {
    const char *what;
    const char *ports;     // lv2file -p arguments
    const char *settings;  // orvelin-render --set arguments
};

TEST_F(Lv2FileHost, RendersWhatTheAudioUnitRenders) {
    const SameSound cases[] = {
        {"defaults", "", ""},
        {"C major, slow retune", "-p key:0 -p scale:0 -p retune:40", "--set rootKey=0 --set scaleMinor=false --set retuneMs=40"},
        {"every setting moved", "-p transpose:2 -p drive:0.5 -p highpass:150 -p reverb:0.8 -p predelay:90 -p echo:0.6 "
                                "-p threshold:-30 -p ratio:8 -p makeup:2 -p flex:0.5",
         "--set transposeSt=2 --set satAmt=0.5 --set hpfHz=150 --set reverbMix=0.8 --set preDelayMs=90 --set delayMix=0.6 "
         "--set compThreshDb=-30 --set compRatio=8 --set compMakeupDb=2 --set flexAmt=0.5"},
        {"disabled", "-p enabled:0", "--set bypass=true"},
    };
    for (const SameSound &c : cases) expectTheSameSound(c.settings, c.ports, c.what);
}

// A preset chosen by label in lv2file sounds as its settings and rack given
// to orvelin-render by hand.
TEST_F(Lv2FileHost, EachPresetSoundsAsItsSettingsAndRackByHand) {
    for (const LV2Preset &preset : kPresets) {
        std::string byHand;
        for (const auto &[key, value] : preset.settings) byHand += " --set " + std::string(key) + "=" + std::to_string(value);
        std::string rack;
        for (const nlohmann::json &slot : nlohmann::json::parse(preset.rack)) {
            ASSERT_TRUE(slot.value("active", true)) << "orvelin-render's --rack has no switched-off slots";
            rack += (rack.empty() ? "" : ",") + slot.at("name").get<std::string>();
        }
        expectTheSameSound("--rack " + rack + byHand, "-P '" + std::string(preset.label) + "'", std::string(preset.label));
    }
}

// No preset clips: neither the demo phrase (peaking at −3.4 dBFS) nor the
// same voice brought up to peak at −1 dBFS comes out at full scale, where
// the plug-in's last step would hold it.
TEST_F(Lv2FileHost, NoPresetClipsTheDemoOrALoudVoice) {
    Sound loud = soundOf(input);
    ASSERT_FALSE(loud.samples.empty());
    float peak = 0.0f;
    for (const float v : loud.samples) peak = std::max(peak, std::fabs(v));
    for (float &v : loud.samples) v *= std::pow(10.0f, -1.0f / 20.0f) / peak;
    const fs::path loudInput = folder / "loud.wav";
    ASSERT_TRUE(writeSound(loudInput, loud));
    for (const LV2Preset &preset : kPresets) {
        for (const fs::path &voice : {input, loudInput}) {
            const std::string what = std::string(preset.label) + " on " + voice.filename().string();
            const fs::path output = folder / "preset.wav";
            ASSERT_TRUE(run("LV2_PATH=" + fs::path(ORVELIN_TEST_LV2_BUNDLE).parent_path().string() + " lv2file -P '" +
                            std::string(preset.label) + "' -i " + voice.string() + " -o " + output.string() +
                            " urn:orvelin:varov"))
                << what;
            float loudest = 0.0f;
            for (const float v : soundOf(output).samples) loudest = std::max(loudest, std::fabs(v));
            EXPECT_GT(loudest, 0.1f) << what;
            EXPECT_LT(loudest, std::pow(10.0f, -0.5f / 20.0f)) << what;
        }
    }
}

}  // namespace
