// Two editors of two instances in one host process (our small UI host, on
// xvfb-run): independent pages served by one editor process and one web
// process. The script (two_editors.sh) drives it and notes its findings.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Facts {
    std::vector<std::string> lines;
    bool has(const std::string &fact) const {
        for (const std::string &line : lines) {
            if (line == fact) return true;
        }
        return false;
    }
    std::vector<double> numbers(const std::string &words) const {
        for (const std::string &line : lines) {
            if (line.rfind(words + " ", 0) != 0) continue;
            std::istringstream rest(line.substr(words.size()));
            std::vector<double> found;
            for (double n; rest >> n;) found.push_back(n);
            return found;
        }
        return {};
    }
    std::string all() const {
        std::string text;
        for (const std::string &line : lines) text += line + "\n";
        return text;
    }
};

TEST(TwoEditors, StayIndependentInOneEditorProcess) {
    for (const char *program : {"xvfb-run", "xdotool", "convert"}) {
        if (std::system((std::string("command -v ") + program + " > /dev/null 2>&1").c_str()) != 0) {
            GTEST_SKIP() << program << " is not installed";
        }
    }
    const fs::path folder = fs::temp_directory_path() / ("orvelin-two-editors-" + std::to_string(getpid()));
    fs::remove_all(folder);
    const std::string command = "xvfb-run -a -s '-screen 0 1940x700x24' " ORVELIN_TEST_SOURCE_DIR
                                "/lv2/two_editors.sh " ORVELIN_TEST_UI_HOST " " ORVELIN_TEST_LV2_BUNDLE " " +
                                folder.string() + " > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    Facts facts;
    std::ifstream file(folder / "facts");
    for (std::string line; std::getline(file, line);) facts.lines.push_back(line);
    const std::string all = facts.all();

    EXPECT_TRUE(facts.has("one editor process")) << all;
    EXPECT_EQ(facts.numbers("web processes"), std::vector<double>{1}) << all;
    // A click in the first page moves the first instance's port only, and
    // the second page still shows the minor scale.
    EXPECT_TRUE(facts.has("first wrote its scale")) << all;
    EXPECT_FALSE(facts.has("second wrote its scale")) << all;
    const std::vector<double> minor = facts.numbers("minor buttons");
    ASSERT_EQ(minor.size(), 2u) << all;
    EXPECT_GT(minor[1], minor[0] + 0.05) << "the second page's MIN is not lit, or the first one's still is\n" << all;
    // What the host sets shows in that page and is not written back, also
    // when it came before the page had loaded.
    const std::vector<double> retune = facts.numbers("retune fill");
    ASSERT_EQ(retune.size(), 2u) << all;
    EXPECT_GT(retune[0], retune[1] + 0.05) << "the first page does not show the host's retune\n" << all;
    EXPECT_FALSE(facts.has("first wrote the host's value back")) << all;
    const std::vector<double> fill = facts.numbers("transpose fill");
    ASSERT_EQ(fill.size(), 2u) << all;
    EXPECT_GT(fill[1], fill[0] + 0.05) << "the second page's transposition did not move\n" << all;
    EXPECT_FALSE(facts.has("second wrote the host's value back")) << all;
    // The second editor costs far less than the first.
    const std::vector<double> one = facts.numbers("memory one"), two = facts.numbers("memory two");
    ASSERT_EQ(one.size(), 2u) << all;
    ASSERT_EQ(two.size(), 2u) << all;
    EXPECT_LT(two[0] - one[0], one[0] / 2) << all;
    EXPECT_TRUE(facts.has("editor serves the second after the first closed")) << all;
    EXPECT_TRUE(facts.has("left behind: none")) << all;
    if (!HasFailure()) fs::remove_all(folder);
}

}  // namespace
