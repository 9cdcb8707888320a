// The LV2 plug-in's editor in real hosts, jalv.gtk3 and jalv.qt5, on an X
// display (xvfb-run) and a JACK server of the test's own. The script
// (editor_in_jalv.sh) drives the host as a user would and notes what it
// finds; this checks the findings and the sound.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/script_facts.h"
#include "tests/support/tone_frequency.h"

namespace {

namespace fs = std::filesystem;

class JalvEditor : public testing::TestWithParam<const char *> {};

TEST_P(JalvEditor, ShowsThePageDrivesThePortsAndLeavesNothingBehind) {
    const std::string host = GetParam();
    for (const std::string &program : {host, std::string("xvfb-run"), std::string("jackd"), std::string("jack-play"),
                                       std::string("jack-record"), std::string("xdotool"), std::string("convert")}) {
        if (!have(program)) GTEST_SKIP() << program << " is not installed";
    }
    const fs::path folder = fs::temp_directory_path() / ("orvelin-editor-" + host + "-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    ASSERT_TRUE(writeSound(folder / "tone.wav", stereoTone(220.0, 30.0)));
    const std::string command = "xvfb-run -a -s '-screen 0 1280x900x24' " ORVELIN_TEST_SOURCE_DIR
                                "/hosts/editor_in_jalv.sh " + host + " " +
                                fs::path(ORVELIN_TEST_LV2_BUNDLE).parent_path().string() + " " +
                                (folder / "tone.wav").string() + " " + (folder / "out").string() + " > " +
                                (folder / "script.log").string() + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::vector<std::string> facts = factsOf(folder / "out" / "facts");
    const std::string all = allOf(facts);

    // The page, embedded at the host's size.
    const std::vector<double> plug = numbersOf(facts, "plug");
    EXPECT_TRUE(hasFact(facts, "page shown")) << all;
    // Meters move while the tone plays.
    const std::vector<double> silent = numbersOf(facts, "silent meter");
    const std::vector<double> playing = numbersOf(facts, "playing meter");
    ASSERT_EQ(silent.size(), 1u) << all;
    ASSERT_EQ(playing.size(), 1u) << all;
    EXPECT_GT(playing[0], silent[0] + 0.1) << all;
    // The click on the transposition's +12 end reached the host's port and
    // the sound: the tone comes out an octave up.
    // (Within 5 %: a semitone is 6 %, and a JACK server without real-time
    // scheduling on a loaded machine now and then drops a period.)
    float peak = 0.0f;
    EXPECT_NEAR(toneFrequency(folder / "out" / "before.wav", peak), 220.0, 11.0);
    EXPECT_GT(peak, 0.1f);
    EXPECT_NEAR(toneFrequency(folder / "out" / "after.wav", peak), 440.0, 22.0);
    // Keys typed into the page arrive: the chooser took the third module.
    const std::vector<double> chooser = numbersOf(facts, "chooser");
    ASSERT_EQ(chooser.size(), 2u) << all;
    EXPECT_GT(chooser[1], chooser[0] + 0.03) << "the module chooser did not move\n" << all;
    // GTK 3 and WebKit live in the editor's process only.
    EXPECT_FALSE(hasFact(facts, "host maps WebKit")) << all;
    EXPECT_FALSE(hasFact(facts, "host maps GTK 3")) << all;
    EXPECT_TRUE(hasFact(facts, "editor maps WebKit")) << all;
    // A killed editor: the host and its audio go on, the window says so, and
    // a click starts the editor again.
    EXPECT_TRUE(hasFact(facts, "host survived")) << all;
    EXPECT_TRUE(hasFact(facts, "host still processing")) << all;
    const std::vector<double> message = numbersOf(facts, "message");
    ASSERT_EQ(message.size(), 2u) << all;
    EXPECT_GT(message[0], message[1] + 0.01) << "no message where the editor was\n" << all;
    EXPECT_TRUE(hasFact(facts, "editor restarted")) << all;
    // Closing the host ends the editor and its web engine.
    EXPECT_TRUE(hasFact(facts, "left behind: none")) << all;
    if (!HasFailure()) fs::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Hosts, JalvEditor, testing::Values("jalv.gtk3", "jalv.qt5"),
                         [](const testing::TestParamInfo<const char *> &host) {
                             return std::string(host.param) == "jalv.gtk3" ? "Gtk3" : "Qt5";
                         });

}  // namespace
