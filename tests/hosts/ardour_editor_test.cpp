// The LV2 plug-in's editor in Ardour's own window (GTK 2), on an X display
// (xvfb-run) with Ardour's dummy audio backend, whose input device plays a
// sine. The script (editor_in_ardour.sh) makes the session, opens the
// plug-in's window from the mixer strip as a user would, clicks and types
// into the page, saves with Ardour's key binding and notes what it finds;
// this checks the findings.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/script_facts.h"

namespace {

namespace fs = std::filesystem;

TEST(ArdourEditor, ShowsThePageTakesClicksAndKeysAndLeavesNothingBehind) {
    for (const char *program : {"ardour", "ardour7-lua", "xvfb-run", "xdotool", "xwininfo", "convert"}) {
        if (!have(program)) GTEST_SKIP() << program << " is not installed";
    }
    const fs::path folder = fs::temp_directory_path() / ("orvelin-editor-ardour-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string command = "xvfb-run -a -s '-screen 0 1600x1000x24' " ORVELIN_TEST_SOURCE_DIR
                                "/hosts/editor_in_ardour.sh " +
                                fs::path(ORVELIN_TEST_LV2_BUNDLE).parent_path().string() +
                                " " ORVELIN_TEST_CLOSE_WINDOW " " + (folder / "out").string() + " > " +
                                (folder / "script.log").string() + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::vector<std::string> facts = factsOf(folder / "out" / "facts");
    const std::string all = allOf(facts);

    // The page, embedded in the plug-in's window that the mixer strip opened.
    EXPECT_TRUE(hasFact(facts, "page shown")) << all;
    // Its meters move once the track monitors the sine on its input.
    const std::vector<double> silent = numbersOf(facts, "silent meter");
    const std::vector<double> playing = numbersOf(facts, "playing meter");
    ASSERT_EQ(silent.size(), 1u) << all;
    ASSERT_EQ(playing.size(), 1u) << all;
    EXPECT_GT(playing[0], silent[0] + 0.1) << all;
    // GTK 3 and WebKit live in the editor's process only; Ardour's has its
    // GTK 2 (the maps read are Ardour's own).
    EXPECT_TRUE(hasFact(facts, "editor is Ardour's child")) << all;
    EXPECT_TRUE(hasFact(facts, "host maps GTK 2")) << all;
    EXPECT_FALSE(hasFact(facts, "host maps GTK 3")) << all;
    EXPECT_FALSE(hasFact(facts, "host maps WebKit")) << all;
    EXPECT_TRUE(hasFact(facts, "editor maps GTK 3")) << all;
    EXPECT_TRUE(hasFact(facts, "editor maps WebKit")) << all;
    // The click on the transposition's +12 end reached the plug-in's port,
    // as Ardour saved it.
    EXPECT_EQ(restOf(facts, "transpose"), "12") << all;
    // Keys typed into the page arrived: Down and Return chose the module
    // after TUNE, and Add put it in the rack that Ardour saved with the
    // plug-in's state (without the keys it would be a second TUNE).
    EXPECT_EQ(restOf(facts, "rack"), "TUNE,COMP,REVERB,COMP") << all;
    // Closing the plug-in's window ends the editor and its web engine, and
    // Ardour goes on; opened again, the page shows the plug-in's rack.
    EXPECT_TRUE(hasFact(facts, "closed, left behind: none")) << all;
    EXPECT_TRUE(hasFact(facts, "ardour runs on")) << all;
    EXPECT_TRUE(hasFact(facts, "page shown again")) << all;
    EXPECT_TRUE(hasFact(facts, "editor restarted")) << all;
    const std::vector<double> places = numbersOf(facts, "module places");
    ASSERT_EQ(places.size(), 2u) << all;
    EXPECT_GT(places[0], places[1] + 0.05) << "no fourth module shown\n" << all;
    // Quitting Ardour leaves no process behind.
    EXPECT_TRUE(hasFact(facts, "ardour quit")) << all;
    EXPECT_TRUE(hasFact(facts, "left behind: none")) << all;
    if (!HasFailure()) fs::remove_all(folder);
}

}  // namespace
