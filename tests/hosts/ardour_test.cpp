// Ardour, without a display (ardour7-lua on its dummy audio backend): a
// session puts the plug-in on a stereo track with a factory preset chosen by
// label (for "Hard tune" with a parameter moved too), and is saved and
// closed. Opened again, it keeps the port values by symbol and the preset's
// rack through the plug-in's restore and save, and ardour7-export renders it
// sample for sample as lv2file renders the same sound with the same preset,
// for every factory preset.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "formats/lv2/plugin/lv2_presets.h"
#include "tests/hosts/ardour_steps.h"
#include "tests/support/sound_file.h"

namespace {

namespace fs = std::filesystem;

using ardour_steps::textOf;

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
// Ardour chooses that silence itself: with five tracks it ran 17 cycles
// more, and once, at 48 kHz on the first export after the takes changed, 2
// cycles less 16 frames more. The tune module counts its analyses and its
// shifter's line from activation, so it sounds the same only after a
// silence longer by a whole number of 24 cycles (a multiple of 192 and of
// 8192 frames); every other module must sound the same after any silence.
// So lv2file also hears 24 cycles more, and Ardour's export must equal that
// too.
constexpr size_t kLongerSilence = kFramesBeforeExport + 24 * 1024;

// A track of the session: the preset chosen by label, and a parameter moved
// after it when `moved` is set (Ardour's index of the control input, the
// port's symbol and its value).
struct PresetTrack {
    std::string label;
    struct Moved {
        int index;
        std::string symbol;
        int value;
    };
    std::optional<Moved> moved;

    // lv2file's options for the same preset and parameter.
    std::string lv2fileOptions() const {
        std::string options = "-P '" + label + "'";
        if (moved) options += " -p " + moved->symbol + ":" + std::to_string(moved->value);
        return options;
    }
};

// Factory preset `index` on a track; on "Hard tune" retune (the third
// control input) is moved to 25 ms, so a port value the session stores by
// symbol is heard as well as the preset's.
PresetTrack presetTrack(size_t index) {
    const LV2Preset &preset = kPresets[index];
    PresetTrack track{std::string(preset.label), std::nullopt};
    if (preset.name == "hard-tune") track.moved = PresetTrack::Moved{2, "retune", 25};
    return track;
}

class ArdourHost : public testing::TestWithParam<size_t> {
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
        return ardour_steps::runLua(path, folder / (name + ".log"), 180);
    }

    // A stereo track "Vox" with the plug-in and `track`'s preset. With
    // `recordSeconds`, the dummy backend's input is recorded for that long:
    // Ardour's Lua imports no files, so the take's files are later replaced
    // by the sound to play.
    void makeSession(const PresetTrack &track, int recordSeconds) {
        std::string script = "assert(create_session(\"" + session.string() + "\", \"session\", 44100), \"no session\")\n"
                             "local track = Session:new_audio_track(2, 2, nil, 1, \"Vox\", "
                             "ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front()\n"
                             "local p = ARDOUR.LuaAPI.new_plugin(Session, \"urn:orvelin:varov\", ARDOUR.PluginType.LV2, \"" +
                             track.label + "\")\n"
                             "assert(not p:isnil(), \"the plug-in was not found\")\n"
                             "track:add_processor_by_index(p, 0, nil, true)\n";
        if (track.moved) {
            script += "assert(ARDOUR.LuaAPI.set_processor_param(p, " + std::to_string(track.moved->index) + ", " +
                      std::to_string(track.moved->value) + "), \"not moved\")\n";
        }
        if (recordSeconds > 0) {
            script += "track:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)\n"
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
        script += "Session:save_state(\"\", false, false, false, false, false)\n"
                  "close_session()\n";
        ASSERT_TRUE(runLua("make.lua", script)) << textOf(folder / "make.lua.log");
    }

    // The take's file of one side, "...%L.wav" or "...%R.wav".
    std::optional<fs::path> takeOf(const std::string &side) const {
        for (const auto &entry : fs::recursive_directory_iterator(session / "interchange")) {
            const std::string name = entry.path().filename().string();
            if (name.size() > side.size() && name.ends_with(side)) return entry.path();
        }
        return std::nullopt;
    }

    Sound exported(const fs::path &output, size_t regionFrames) {
        return ardour_steps::exported(session, output, folder / "export.log", regionFrames);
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

// Where two interleaved stereo sounds differ, and by how much at most;
// nothing when they are equal and equally long.
struct Difference {
    size_t firstFrame = 0;
    float largest = 0.0f;
};

std::optional<Difference> differenceOf(const std::vector<float> &a, const std::vector<float> &b) {
    if (a.size() != b.size()) return Difference{0, INFINITY};
    std::optional<Difference> difference;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i]) continue;
        if (!difference) difference = Difference{i / 2, 0.0f};
        difference->largest = std::max(difference->largest, std::fabs(a[i] - b[i]));
    }
    return difference;
}

std::ostream &operator<<(std::ostream &out, const std::optional<Difference> &difference) {
    if (!difference) return out << "no difference";
    return out << "a difference from frame " << difference->firstFrame << " on, by up to " << difference->largest;
}

TEST_F(ArdourHost, APresetAndItsRackSurviveTheSession) {
    makeSession(PresetTrack{"Hard tune", PresetTrack::Moved{2, "retune", 25}}, 0);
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
// with the preset (and parameter): the same engine, with the preset's rack
// from the saved state and the port values from the session. The plug-in
// reports no latency, so Ardour shifts nothing.
TEST_P(ArdourHost, ThePresetExportsWhatLv2fileRenders) {
    if (std::system("command -v ardour7-export > /dev/null 2>&1 && command -v lv2file > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "ardour7-export or lv2file is not installed";
    }
    const PresetTrack track = presetTrack(GetParam());
    const fs::path demo = folder / "demo.wav";
    ASSERT_EQ(std::system((std::string(ORVELIN_RENDER_PROGRAM) + " --no-plugin -o " + demo.string() + " > /dev/null 2>&1").c_str()), 0);
    const Sound phrase = soundOf(demo);
    ASSERT_EQ(phrase.rate, 44100);
    ASSERT_EQ(phrase.channels, 2);
    ASSERT_GE(phrase.frames(), kVoiceFrames);
    // Two different sides, so a host that swaps, copies or mixes them is
    // heard: the left the start of the phrase, the right the same later and
    // softer. Both begin with silence, which the region's fade-in leaves as
    // it is.
    Sound voice{phrase.rate, 2, std::vector<float>(2 * kVoiceFrames)};
    constexpr size_t kRightLater = 7919;
    for (size_t i = 0; i < kVoiceFrames; ++i) {
        voice.samples[2 * i] = phrase.samples[2 * i];
        if (i >= kRightLater) voice.samples[2 * i + 1] = 0.7f * phrase.samples[2 * (i - kRightLater) + 1];
    }

    makeSession(track, 3);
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

    // lv2file hears a silence as Ardour's export ran first, then the voice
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
    const std::string options = track.lv2fileOptions();
    const std::vector<float> expected = played(kFramesBeforeExport, options);
    ASSERT_FALSE(expected.empty()) << "lv2file did not render";

    // In CI, on a busy machine, the export once differed from frame 2048 on
    // and the next run did not. Should Ardour ever run the plug-in on
    // another number of its 1024-frame cycles first, the nearest counts are
    // heard too, and the export is made once more: it must still equal one
    // of them exactly, sample for sample.
    Sound ardour;
    std::optional<Difference> difference;
    size_t silence = kFramesBeforeExport;
    for (int attempt = 0; attempt < 2; ++attempt) {
        ardour = exported(folder / "ardour.wav", regionFrames);
        ASSERT_EQ(ardour.channels, 2) << textOf(folder / "export.log");
        ASSERT_EQ(ardour.frames(), regionFrames);
        difference = differenceOf(ardour.samples, expected);
        for (const long cycles : {-2L, -1L, 1L, 2L}) {
            if (!difference) break;
            const auto other = static_cast<size_t>(static_cast<long>(kFramesBeforeExport) + cycles * 1024);
            if (!differenceOf(ardour.samples, played(other, options))) {
                difference.reset();
                silence = other;
            }
        }
        if (!difference) break;
    }
    EXPECT_FALSE(difference) << "Ardour's export of \"" << track.label << "\" differs from lv2file's: " << difference;
    if (silence != kFramesBeforeExport) std::cout << "Ardour ran the plug-in on " << silence << " silent frames first\n";

    const std::vector<float> later = played(silence - kFramesBeforeExport + kLongerSilence, options);
    ASSERT_FALSE(later.empty()) << "lv2file did not render";
    EXPECT_FALSE(differenceOf(ardour.samples, later))
        << "after 24 cycles more of silence, lv2file's \"" << track.label
        << "\" differs from Ardour's export: " << differenceOf(ardour.samples, later);

    if (!track.moved) return;
    // On "Hard tune", whose retune was moved: the comparison hears a lost
    // parameter or a lost rack.
    struct Lost {
        const char *what;
        const char *options;
    };
    for (const Lost &lost : {Lost{"retune back at the preset's 0 ms", "-P 'Hard tune'"},
                             Lost{"the preset's port values with the default rack", "-p retune:25 -p drive:0.3"}}) {
        const std::vector<float> other = played(silence, lost.options);
        ASSERT_FALSE(other.empty()) << lost.what;
        EXPECT_TRUE(differenceOf(ardour.samples, other)) << lost.what;
    }
}

// Each factory preset in a session of its own: Ardour runs a single track's
// plug-in on the same silence before every export, where more tracks make
// that silence vary.
INSTANTIATE_TEST_SUITE_P(, ArdourHost, testing::Range<size_t>(0, kPresets.size()),
                         [](const testing::TestParamInfo<size_t> &param) {
                             std::string name(kPresets[param.param].name);
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
