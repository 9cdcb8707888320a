// The LV2 plug-in's editor while its process is held still (SIGSTOP), as a
// loaded machine holds it: in jalv.gtk3 (xvfb-run, a JACK server of the
// test's own) and in our small UI host, which can change the host's values
// meanwhile. The scripts (stopped_editor_in_jalv.sh, stopped_editor_values.sh)
// drive the hosts and note what they find; this checks the findings.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/script_facts.h"
#include "tests/support/sound_file.h"
#include "tests/support/tone_frequency.h"

namespace {

namespace fs = std::filesystem;

TEST(StoppedEditor, ComesBackAfterAFewSecondsAndIsClosedOnlyPastTheTimeout) {
    for (const char *program : {"jalv.gtk3", "xvfb-run", "jackd", "jack-play", "xdotool", "convert"}) {
        if (!have(program)) GTEST_SKIP() << program << " is not installed";
    }
    const fs::path folder = fs::temp_directory_path() / ("orvelin-stopped-editor-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    ASSERT_TRUE(writeSound(folder / "tone.wav", stereoTone(220.0, 60.0)));
    const std::string command = "xvfb-run -a -s '-screen 0 1280x900x24' " ORVELIN_TEST_SOURCE_DIR
                                "/hosts/stopped_editor_in_jalv.sh jalv.gtk3 " +
                                fs::path(ORVELIN_TEST_LV2_BUNDLE).parent_path().string() + " " +
                                (folder / "tone.wav").string() + " " + (folder / "out").string() + " > " +
                                (folder / "script.log").string() + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::vector<std::string> facts = factsOf(folder / "out" / "facts");
    const std::string all = allOf(facts);

    // Three seconds stopped: the same process, web process and page, whose
    // meters stood still while it was stopped and then caught up with the
    // tone that started meanwhile.
    const std::vector<double> stopped = numbersOf(facts, "stopped for");
    ASSERT_EQ(stopped.size(), 1u) << all;
    EXPECT_GE(stopped[0], 2.9) << all;
    EXPECT_TRUE(hasFact(facts, "same editor process")) << all;
    EXPECT_TRUE(hasFact(facts, "same web process")) << all;
    EXPECT_TRUE(hasFact(facts, "same page window")) << all;
    const std::vector<double> meter = numbersOf(facts, "meter");
    ASSERT_EQ(meter.size(), 3u) << all;
    EXPECT_NEAR(meter[1], meter[0], 0.02) << "the page moved while its process was stopped\n" << all;
    EXPECT_GT(meter[2], meter[0] + 0.1) << "the meters did not move again\n" << all;
    // It answers the UI's pings: it outlived the time its first answer may
    // take (30 s).
    const std::vector<double> age = numbersOf(facts, "still there at");
    ASSERT_EQ(age.size(), 1u) << all;
    EXPECT_GT(age[0], 30.0) << all;
    // Stopped for good: closed once the answer timeout (10 s from the first
    // unanswered ping, sent within a second) has passed, and not before; the
    // window says so and a click brings a new editor.
    const std::vector<double> closed = numbersOf(facts, "closed after");
    ASSERT_EQ(closed.size(), 1u) << all;
    EXPECT_GE(closed[0], 9.9) << all;
    EXPECT_LE(closed[0], 14.0) << all;
    EXPECT_TRUE(hasFact(facts, "host survived")) << all;
    const std::vector<double> message = numbersOf(facts, "closed message");
    ASSERT_EQ(message.size(), 2u) << all;
    EXPECT_GT(message[0], message[1] + 0.01) << "no message where the editor was\n" << all;
    EXPECT_TRUE(hasFact(facts, "editor restarted")) << all;
    EXPECT_TRUE(hasFact(facts, "left behind: none")) << all;
    if (!HasFailure()) fs::remove_all(folder);
}

TEST(StoppedEditor, ShowsTheHostsValuesSentWhileItWasStopped) {
    for (const char *program : {"xvfb-run", "xdotool", "convert"}) {
        if (!have(program)) GTEST_SKIP() << program << " is not installed";
    }
    const fs::path folder = fs::temp_directory_path() / ("orvelin-stopped-values-" + std::to_string(getpid()));
    fs::remove_all(folder);
    const std::string command = "xvfb-run -a -s '-screen 0 1280x700x24' " ORVELIN_TEST_SOURCE_DIR
                                "/hosts/stopped_editor_values.sh " ORVELIN_TEST_UI_HOST " " ORVELIN_TEST_LV2_BUNDLE " " +
                                folder.string() + " > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::vector<std::string> facts = factsOf(folder / "facts");
    const std::string all = allOf(facts);

    const std::vector<double> stopped = numbersOf(facts, "stopped for");
    ASSERT_EQ(stopped.size(), 1u) << all;
    EXPECT_GE(stopped[0], 2.9) << all;
    EXPECT_TRUE(hasFact(facts, "same editor process")) << all;
    for (const char *value : {"retune fill", "transpose fill"}) {
        const std::vector<double> fill = numbersOf(facts, value);
        ASSERT_EQ(fill.size(), 2u) << value << "\n" << all;
        // 0.03: the transposition's region brightens by 0.05 to 0.065 as the
        // page is painted with or without compositing (see two_editors_test).
        EXPECT_GT(fill[1], fill[0] + 0.03) << value << ": the page does not show the host's value\n" << all;
    }
    EXPECT_FALSE(hasFact(facts, "wrote the host's values back")) << all;
    EXPECT_TRUE(hasFact(facts, "left behind: none")) << all;
    if (!HasFailure()) fs::remove_all(folder);
}

}  // namespace
