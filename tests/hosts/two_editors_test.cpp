// Two editors of two instances in one host process (our small UI host, on
// xvfb-run): independent pages served by one editor process and one web
// process. The script (two_editors.sh) drives it and notes its findings.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/script_facts.h"

namespace {

namespace fs = std::filesystem;

TEST(TwoEditors, StayIndependentInOneEditorProcess) {
    for (const char *program : {"xvfb-run", "xdotool", "convert"}) {
        if (!have(program)) GTEST_SKIP() << program << " is not installed";
    }
    const fs::path folder = fs::temp_directory_path() / ("orvelin-two-editors-" + std::to_string(getpid()));
    fs::remove_all(folder);
    const std::string command = "xvfb-run -a -s '-screen 0 1940x700x24' " ORVELIN_TEST_SOURCE_DIR
                                "/hosts/two_editors.sh " ORVELIN_TEST_UI_HOST " " ORVELIN_TEST_LV2_BUNDLE " " +
                                folder.string() + " > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::vector<std::string> facts = factsOf(folder / "facts");
    const std::string all = allOf(facts);

    EXPECT_TRUE(hasFact(facts, "one editor process")) << all;
    EXPECT_EQ(numbersOf(facts, "web processes"), std::vector<double>{1}) << all;
    // A click in the first page moves the first instance's port only, and
    // the second page still shows the minor scale.
    EXPECT_TRUE(hasFact(facts, "first wrote its scale")) << all;
    EXPECT_FALSE(hasFact(facts, "second wrote its scale")) << all;
    const std::vector<double> minor = numbersOf(facts, "minor buttons");
    ASSERT_EQ(minor.size(), 2u) << all;
    EXPECT_GT(minor[1], minor[0] + 0.05) << "the second page's MIN is not lit, or the first one's still is\n" << all;
    // What the host sets shows in that page and is not written back, also
    // when it came before the page had loaded.
    const std::vector<double> retune = numbersOf(facts, "retune fill");
    ASSERT_EQ(retune.size(), 2u) << all;
    EXPECT_GT(retune[0], retune[1] + 0.05) << "the first page does not show the host's retune\n" << all;
    EXPECT_FALSE(hasFact(facts, "first wrote the host's value back")) << all;
    // The transposition's region holds part of the handle, which moves away:
    // its fill brightens by 0.05 to 0.065 as the page is painted with or
    // without compositing, and not at all when it stays put.
    const std::vector<double> fill = numbersOf(facts, "transpose fill");
    ASSERT_EQ(fill.size(), 2u) << all;
    EXPECT_GT(fill[1], fill[0] + 0.03) << "the second page's transposition did not move\n" << all;
    EXPECT_FALSE(hasFact(facts, "second wrote the host's value back")) << all;
    // The second editor costs far less than the first.
    const std::vector<double> one = numbersOf(facts, "memory one"), two = numbersOf(facts, "memory two");
    ASSERT_EQ(one.size(), 2u) << all;
    ASSERT_EQ(two.size(), 2u) << all;
    EXPECT_LT(two[0] - one[0], one[0] / 2) << all;
    EXPECT_TRUE(hasFact(facts, "editor serves the second after the first closed")) << all;
    EXPECT_TRUE(hasFact(facts, "left behind: none")) << all;
    if (!HasFailure()) fs::remove_all(folder);
}

}  // namespace
