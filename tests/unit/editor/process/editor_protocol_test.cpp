// The lines between the LV2 UI and its editor process: split as they arrive,
// read back as messages, with a bound on what one line may hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/process/editor_protocol.h"

namespace {

// Cuts text into chunks, feeds them to a LineSplitter and compares the lines that come out, then
// sends messages and meter values through their JSON form and compares what returns. One splitter
// serves all the chunks of a case, so a half line survives from one to the next, and it is drained
// after each feed because one chunk may finish several lines or none. The message tests need no
// splitter and hand text straight to parseEditorLine.
std::vector<std::string> linesOf(const std::vector<std::string> &feeds) {
    LineSplitter splitter;
    std::vector<std::string> lines;
    for (const std::string &bytes : feeds) {
        splitter.feed(bytes);
        while (std::optional<std::string> line = splitter.next()) lines.push_back(*line);
    }
    return lines;
}

TEST(EditorLines, ArriveWholeHoweverTheBytesAreCut) {
    // Ten bytes over the limit, so that the case cut at byte 100 starts with a piece that is
    // itself short enough: the length has to be counted across feeds.
    const std::string longLine(kLongestEditorLine + 10, 'x');
    const std::string atLimit(kLongestEditorLine, 'y');
    const struct {
        const char *what;
        std::vector<std::string> feeds;
        std::vector<std::string> lines;
    } cases[] = {
        {"two in one", {"a\nb\n"}, {"a", "b"}},
        {"one in pieces", {"ab", "c", "d\ne"}, {"abcd"}},
        {"unfinished kept", {"a\nbc"}, {"a"}},
        {"empty lines", {"\n\na\n"}, {"", "", "a"}},
        {"too long in one piece", {"a\n" + longLine + "\nb\n"}, {"a", "b"}},
        {"too long in pieces", {"a\n" + longLine.substr(0, 100), longLine.substr(100), "\nb\n"}, {"a", "b"}},
        {"too long, no end yet", {longLine, longLine, "tail\nc\n"}, {"c"}},
        {"at the limit", {atLimit + "\n"}, {atLimit}},
    };
    // In "too long, no end yet" both long pieces and "tail" are one line, ended by the first
    // newline. All of it is dropped, and only "c" comes out.
    for (const auto &c : cases) EXPECT_EQ(linesOf(c.feeds), c.lines) << c.what;
}

TEST(EditorLines, ReadBackAsTheMessagesWritten) {
    const nlohmann::json payload = {{"retuneMs", 25}, {"scaleMinor", false}};
    const std::string line = editorLine(7, "settings", payload);
    ASSERT_EQ(line.back(), '\n');
    // The newline is cut off first, which leaves the line as the splitter would hand it out.
    const std::optional<EditorMessage> message = parseEditorLine(line.substr(0, line.size() - 1));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->id, 7);
    EXPECT_EQ(message->kind, "settings");
    EXPECT_EQ(message->payload, payload);
    // Text from a page that is no UTF-8 cannot break the line.
    EXPECT_TRUE(parseEditorLine(editorLine(1, "rack", std::string("\xff\xfe"))).has_value());
}

TEST(EditorLines, RefuseWhatIsNoMessage) {
    // A message has a whole-number id and exactly one other key, which names its kind. Hence the
    // text id, the 1.5, the lone id and the pair of kinds are all refused.
    for (const char *line : {"", "nonsense", "[1,2]", "{\"id\":1}", "{\"id\":\"1\",\"open\":{}}",
                             "{\"id\":1.5,\"open\":{}}", "{\"id\":1,\"open\":{},\"close\":null}", "{\"open\":{}}"}) {
        EXPECT_FALSE(parseEditorLine(line).has_value()) << line;
    }
}

TEST(EditorMeters, ComeThroughTheLineAsTheyWere) {
    OrvelinVarovMeters meters = silentMeters();
    meters.peakDb = -6.5f;
    meters.peakL = 0.47f;
    meters.noteMidi = 57;
    meters.cents = -12.5f;
    meters.bands[7] = 0.25f;
    const OrvelinVarovMeters back = metersFromJson(metersJson(meters));
    EXPECT_EQ(back.peakDb, meters.peakDb);
    EXPECT_EQ(back.peakL, meters.peakL);
    EXPECT_EQ(back.noteMidi, 57);
    EXPECT_EQ(back.cents, meters.cents);
    EXPECT_EQ(back.bands[7], 0.25f);
    // Missing or broken fields read as silence, never as garbage.
    const OrvelinVarovMeters broken = metersFromJson({{"peakDb", "loud"}, {"noteMidi", 1e300}, {"bands", {1, "x"}}});
    EXPECT_EQ(broken.peakDb, silentMeters().peakDb);
    // 1e300 fits no int, so the note falls back to the -1 of silence.
    EXPECT_EQ(broken.noteMidi, -1);
    // Bands are judged one by one: the good 1 is kept although the text beside it reads as 0.
    EXPECT_EQ(broken.bands[0], 1.0f);
    EXPECT_EQ(broken.bands[1], 0.0f);
}

}  // namespace
