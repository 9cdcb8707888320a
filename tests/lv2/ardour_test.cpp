// Ardour, without a display (ardour7-lua on its dummy audio backend): a
// session puts the plug-in on a stereo track with a preset chosen by label
// and one parameter moved, and is saved and closed. Opened again, it keeps
// the port values by symbol and the preset's rack through the plug-in's
// restore and save, and ardour7-export renders it sample for sample as
// lv2file renders the same sound with the same preset and parameter.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/lv2/sound_file.h"

namespace {

namespace fs = std::filesystem;

std::string textOf(const fs::path &path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

const std::string kLv2Path = fs::path(ORVELIN_TEST_LV2_BUNDLE).parent_path().string();

// The frames Ardour 7.3's export runs the plug-in on, all silent, between
// activating it (after its first two runs, at load) and the session's first
// frame: 92 blocks of 1024 frames and one of 768. Measured through a
// plug-in that counted them: the same count in every run, with the
// processor idle or busy and with takes of other lengths. They matter: the
// pitch tracker analyses every 192nd frame counted from activation, and
// where those analyses fall in the voice changes the correction; the tune
// shifter's line positions change the last bit of its interpolation. So
// lv2file hears the same silence first.
constexpr size_t kFramesBeforeExport = 94976;
// The voice: the start of the demo phrase, shorter than the recorded take
// by more than the tune shifter's delay, so the region's fade-out at its
// end and the sound's tail meet silence only.
constexpr size_t kVoiceFrames = 88200;
constexpr size_t kTakeMargin = 8192;

class ArdourHost : public testing::Test {
protected:
    void SetUp() override {
        if (std::system("command -v ardour7-lua > /dev/null 2>&1") != 0) GTEST_SKIP() << "ardour7-lua is not installed";
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(folder);
    }

    bool runLua(const std::string &name, const std::string &script) {
        const fs::path path = folder / name;
        std::ofstream(path) << "AudioEngine:set_backend(\"None (Dummy)\", \"\", \"\")\n" << script;
        const std::string command = "LV2_PATH=" + kLv2Path + ":/usr/lib/lv2 timeout 180 ardour7-lua -- " +
                                    path.string() + " > " + (folder / (name + ".log")).string() + " 2>&1";
        return std::system(command.c_str()) == 0;
    }

    // A stereo track "Vox" with the plug-in, "Hard tune" chosen by label and
    // retune (the third control input) at 25 ms. With `recordSeconds`, the
    // dummy backend's input is recorded for that long: Ardour's Lua imports
    // no files, so the take's files are later replaced by the sound to play.
    void makeSession(int recordSeconds) {
        std::string record;
        if (recordSeconds > 0) {
            record = "track:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)\n"
                     "Session:maybe_enable_record(false)\n"
                     "Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)\n"
                     "ARDOUR.LuaAPI.usleep(" + std::to_string(recordSeconds * 1000000) + ")\n"
                     "Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)\n"
                     "for i = 1, 100 do\n"
                     "  if not Session:transport_rolling() then break end\n"
                     "  ARDOUR.LuaAPI.usleep(100000)\n"
                     "end\n"
                     // The take's region is made after the stop, off the audio thread.
                     "ARDOUR.LuaAPI.usleep(500000)\n";
        }
        ASSERT_TRUE(runLua("make.lua",
                           "assert(create_session(\"" + session.string() + "\", \"session\", 44100), \"no session\")\n"
                           "local track = Session:new_audio_track(2, 2, nil, 1, \"Vox\", "
                           "ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front()\n"
                           "local p = ARDOUR.LuaAPI.new_plugin(Session, \"urn:orvelin:varov\", "
                           "ARDOUR.PluginType.LV2, \"Hard tune\")\n"
                           "assert(not p:isnil(), \"the plug-in was not found\")\n"
                           "track:add_processor_by_index(p, 0, nil, true)\n"
                           "assert(ARDOUR.LuaAPI.set_processor_param(p, 2, 25), \"no retune\")\n" +
                               record +
                               "Session:save_state(\"\", false, false, false, false, false)\n"
                               "close_session()\n"))
            << textOf(folder / "make.lua.log");
    }

    // The take's file of one side, "...%L.wav" or "...%R.wav".
    std::optional<fs::path> takeOf(const std::string &side) const {
        for (const auto &entry : fs::recursive_directory_iterator(session / "interchange")) {
            const std::string name = entry.path().filename().string();
            if (name.size() > side.size() && name.ends_with(side)) return entry.path();
        }
        return std::nullopt;
    }

    // ardour7-export now and then aborts after writing its file: a whole
    // file of the region's length is taken, else it runs once more.
    Sound exported(const fs::path &output, size_t regionFrames) {
        Sound sound;
        for (int attempt = 0; attempt < 2; ++attempt) {
            const std::string command = "LV2_PATH=" + kLv2Path + ":/usr/lib/lv2 timeout 180 ardour7-export -b float -o " +
                                        output.string() + " " + session.string() + " session > " +
                                        (folder / "export.log").string() + " 2>&1";
            const bool finished = std::system(command.c_str()) == 0;
            sound = soundOf(output);
            if (finished || sound.frames() == regionFrames) break;
        }
        return sound;
    }

    // lv2file on `input` with `options`, the plug-in's output.
    Sound lv2file(const fs::path &input, const std::string &options) {
        const fs::path output = folder / "lv2file.wav";
        fs::remove(output);
        const std::string command = "LV2_PATH=" + kLv2Path + " lv2file " + options + " -i " + input.string() + " -o " +
                                    output.string() + " urn:orvelin:varov > /dev/null 2>&1";
        if (std::system(command.c_str()) != 0) return {};
        return soundOf(output);
    }

    const fs::path folder = fs::temp_directory_path() / ("orvelin-ardour-" + std::to_string(getpid()));
    const fs::path session = folder / "session";
};

// The first frame where two interleaved stereo sounds differ, if any.
std::optional<size_t> firstDifferentFrame(const std::vector<float> &a, const std::vector<float> &b) {
    const auto [ia, ib] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    if (ia == a.end() && ib == b.end()) return std::nullopt;
    return static_cast<size_t>(ia - a.begin()) / 2;
}

TEST_F(ArdourHost, APresetAndItsRackSurviveTheSession) {
    makeSession(0);
    ASSERT_TRUE(runLua("reopen.lua", "assert(load_session(\"" + session.string() + "\", \"session\"), \"not opened\")\n"
                                     "local found = false\n"
                                     "for r in Session:get_routes():iter() do\n"
                                     "  local p = r:nth_plugin(0)\n"
                                     "  if not p:isnil() and p:display_name() == \"Orvelin Varov\" then found = true end\n"
                                     "end\n"
                                     "assert(found, \"the plug-in is gone\")\n"
                                     "Session:save_state(\"\", false, false, false, false, false)\n"
                                     "close_session()\n"))
        << textOf(folder / "reopen.lua.log");

    const std::string saved = textOf(session / "session.ardour");
    EXPECT_NE(saved.find("last-preset-label=\"Hard tune\""), std::string::npos);
    EXPECT_NE(saved.find("<Port symbol=\"retune\" value=\"25\"/>"), std::string::npos);
    EXPECT_NE(saved.find("<Port symbol=\"drive\" value=\"0.3"), std::string::npos) << "the preset's drive";
    // The newest saved state of the plug-in: Ardour writes a new one whenever
    // the plug-in's saved state differs, so a rack lost on restore would show.
    fs::path newest;
    for (const auto &entry : fs::recursive_directory_iterator(session / "plugins")) {
        if (entry.path().filename() == "state.ttl" && (newest.empty() || entry.path().string() > newest.string())) {
            newest = entry.path();
        }
    }
    ASSERT_FALSE(newest.empty()) << "no plug-in state was saved";
    const std::string state = textOf(newest);
    EXPECT_NE(state.find("SATURACJA"), std::string::npos) << state;
    EXPECT_EQ(state.find("REVERB"), std::string::npos) << state;
}

// What Ardour plays through the reopened session is what lv2file renders
// with the preset and the parameter: the same engine, with the preset's
// rack from the saved state and the port values from the session. The
// plug-in reports no latency, so Ardour shifts nothing.
TEST_F(ArdourHost, TheReopenedSessionExportsWhatLv2fileRenders) {
    if (std::system("command -v ardour7-export > /dev/null 2>&1 && command -v lv2file > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "ardour7-export or lv2file is not installed";
    }
    const fs::path demo = folder / "demo.wav";
    ASSERT_EQ(std::system((std::string(ORVELIN_RENDER_PROGRAM) + " --no-plugin -o " + demo.string() + " > /dev/null 2>&1").c_str()), 0);
    Sound voice = soundOf(demo);
    ASSERT_EQ(voice.rate, 44100);
    ASSERT_EQ(voice.channels, 2);
    ASSERT_GE(voice.frames(), kVoiceFrames);
    voice.samples.resize(2 * kVoiceFrames);

    makeSession(3);
    const std::optional<fs::path> left = takeOf("%L.wav"), right = takeOf("%R.wav");
    ASSERT_TRUE(left && right) << "no take was recorded";
    const size_t regionFrames = soundOf(*left).frames();
    ASSERT_GE(regionFrames, kVoiceFrames + kTakeMargin) << "the take is too short for the voice";
    // Each side of the voice, then silence to the take's length.
    for (const auto &[take, side] : {std::pair{*left, 0}, std::pair{*right, 1}}) {
        Sound mono{voice.rate, 1, std::vector<float>(regionFrames)};
        for (size_t i = 0; i < kVoiceFrames; ++i) mono.samples[i] = voice.samples[2 * i + static_cast<size_t>(side)];
        ASSERT_TRUE(writeSound(take, mono));
    }

    // lv2file hears the silence Ardour's export ran first, then the voice
    // and silence to the region's end.
    const fs::path input = folder / "lv2file-input.wav";
    const auto played = [&](size_t silence, const std::string &options) {
        Sound heard{voice.rate, 2, std::vector<float>(2 * (silence + regionFrames))};
        std::copy(voice.samples.begin(), voice.samples.end(), heard.samples.begin() + 2 * static_cast<long>(silence));
        if (!writeSound(input, heard)) return std::vector<float>{};
        const Sound sound = lv2file(input, options);
        if (sound.channels != 2 || sound.frames() != heard.frames()) return std::vector<float>{};
        return std::vector<float>(sound.samples.begin() + 2 * static_cast<long>(silence), sound.samples.end());
    };
    const std::vector<float> expected = played(kFramesBeforeExport, "-P 'Hard tune' -p retune:25");
    ASSERT_FALSE(expected.empty()) << "lv2file did not render";

    // In CI, on a busy machine, the export once differed from frame 2048 on
    // and the next run did not. Should Ardour ever run the plug-in on
    // another number of its 1024-frame cycles first, the nearest counts are
    // heard too, and the export is made once more: it must still equal one
    // of them exactly, sample for sample.
    Sound ardour;
    std::optional<size_t> different;
    size_t silence = kFramesBeforeExport;
    for (int attempt = 0; attempt < 2; ++attempt) {
        ardour = exported(folder / "ardour.wav", regionFrames);
        ASSERT_EQ(ardour.channels, 2) << textOf(folder / "export.log");
        ASSERT_EQ(ardour.frames(), regionFrames);
        different = firstDifferentFrame(ardour.samples, expected);
        for (const long cycles : {-2L, -1L, 1L, 2L}) {
            if (!different) break;
            const auto other = static_cast<size_t>(static_cast<long>(kFramesBeforeExport) + cycles * 1024);
            if (!firstDifferentFrame(ardour.samples, played(other, "-P 'Hard tune' -p retune:25"))) {
                different.reset();
                silence = other;
            }
        }
        if (!different) break;
    }
    EXPECT_FALSE(different) << "Ardour's export differs from lv2file from frame " << *different;
    if (silence != kFramesBeforeExport) std::cout << "Ardour ran the plug-in on " << silence << " silent frames first\n";

    // The comparison hears a lost parameter or a lost rack.
    struct Lost {
        const char *what;
        const char *options;
    };
    for (const Lost &lost : {Lost{"retune back at the preset's 0 ms", "-P 'Hard tune'"},
                             Lost{"the preset's port values with the default rack", "-p retune:25 -p drive:0.3"}}) {
        const std::vector<float> other = played(silence, lost.options);
        ASSERT_FALSE(other.empty()) << lost.what;
        EXPECT_TRUE(firstDifferentFrame(ardour.samples, other)) << lost.what;
    }
}

}  // namespace
