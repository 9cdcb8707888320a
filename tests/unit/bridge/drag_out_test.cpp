// Drag-out: which file each "nativeDrag" message writes and drags, with which
// label, badge and accent, from which page; the accent colour text; and the
// pure geometry and event choice the platform side starts the drag with.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bridge/drag_out.h"
#include "bridge/page_value_json.h"
#include "bridge/sample_cache.h"
#include "tests/unit/bridge/platform_fakes.h"
#include "tests/unit/bridge/recording_services.h"
#include "tests/unit/bridge/scratch_folders.h"

namespace fs = std::filesystem;

namespace {

// Runs the real message handler against scratch folders, with a recorder in place of the
// platform's drag. A test can thus compare the file written to disk with the arguments the drag
// was started with.
class NativeDrag : public ScratchFolders {
protected:
    RecordingDragStarter starter;
    std::shared_ptr<RecordingPageTarget> page = std::make_shared<RecordingPageTarget>();

    // The parse check matters because many cases expect nothing to happen: a typing mistake in a
    // test body would otherwise look like a correctly ignored message. `ASSERT_TRUE` leaves only
    // this helper, not the calling test.
    void drag(const std::string &json) {
        std::optional<PageValue> body = parsePageJson(json);
        ASSERT_TRUE(body) << json;
        handleNativeDrag(*body, page, starter);
    }

    // A missing file reads as an empty string, so comparing the result with "hello" also proves
    // that the file exists.
    static std::string contentOf(const fs::path &file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

struct FileDragCase {
    const char *body;
    const char *file;  // relative to the data home's cache
    const char *label;
    const char *badge;
    Rgba accent;
};

TEST_F(NativeDrag, SamplesAndClipsAreStoredThenDragged) {
    // All bodies decode to "hello". Without a kind the extension decides, in any letter case, so
    // "Beat.MID" is a clip. A given kind beats the extension: "loop.wav" sent as midi lands in
    // MIDI, and "x.midi" sent as a sample stays in Samples. Of a path only the last part is kept,
    // and a colon becomes an underscore: "../../a:b.wav" gives "a_b.wav".
    const FileDragCase cases[] = {
        {R"({"name": "Beat.MID", "base64": "aGVsbG8="})", "MIDI/Beat.MID", "Beat.MID", "MIDI", kMidiAccent},
        {R"({"kind": "midi", "name": "loop.wav", "base64": "aGVsbG8="})", "MIDI/loop.wav", "loop.wav", "MIDI",
         kMidiAccent},
        {R"({"kind": "midi", "base64": "aGVsbG8="})", "MIDI/clip.mid", "clip.mid", "MIDI", kMidiAccent},
        {R"({"kind": "sample", "name": "Loops/vox.wav", "base64": "aGVsbG8="})", "Samples/vox.wav", "vox.wav", "WAV",
         kSampleAccent},
        {R"({"kind": "sample", "base64": "aGVsbG8="})", "Samples/sample.wav", "sample.wav", "WAV", kSampleAccent},
        {R"({"kind": "sample", "name": "../../a:b.wav", "base64": "aGVsbG8="})", "Samples/a_b.wav", "a_b.wav", "WAV",
         kSampleAccent},
        {R"({"kind": "sample", "name": "x.midi", "base64": "aGVsbG8="})", "Samples/x.midi", "x.midi", "WAV",
         kSampleAccent},
    };
    for (const FileDragCase &c : cases) {
        starter.calls.clear();
        // Starting from an empty data home lets the `allFiles()` check below prove that this case
        // wrote one file and nothing elsewhere.
        fs::remove_all(dataHome);
        drag(c.body);
        const fs::path file = cache("") / c.file;
        EXPECT_EQ(contentOf(file), "hello") << c.body;
        EXPECT_EQ(allFiles(), std::vector<std::string>{"data/ORVELINCloud/" + std::string(c.file)});
        ASSERT_EQ(starter.calls.size(), 1u) << c.body;
        EXPECT_EQ(starter.calls[0].fileUrl, fileUrlFromPath(file));
        EXPECT_EQ(starter.calls[0].label, c.label);
        EXPECT_EQ(starter.calls[0].badge, c.badge);
        EXPECT_EQ(starter.calls[0].accent, c.accent);
        EXPECT_EQ(starter.calls[0].source, page);
    }
}

TEST_F(NativeDrag, WithoutBase64OnlyAnAlreadyCachedFileIsDragged) {
    // Neither message can supply a file: the first has no data and nothing is cached under that
    // name, and the data of the second does not decode. No drag may start for a file that does not
    // exist.
    drag(R"({"kind": "sample", "name": "never.wav"})");
    drag(R"({"kind": "sample", "name": "never.wav", "base64": "!!!!"})");
    EXPECT_TRUE(starter.calls.empty());

    PageValue cached = PageValue::dictionary();
    cached.set("name", PageValue::string("kept.wav"));
    cached.set("base64", PageValue::string("aGVsbG8="));
    // Stores the file first, as an earlier message would have done. The drag that follows carries
    // no data, so it has to find this file by name and leave its content alone.
    storeCachedSample(cached);
    drag(R"({"kind": "sample", "name": "kept.wav"})");
    ASSERT_EQ(starter.calls.size(), 1u);
    EXPECT_EQ(starter.calls[0].fileUrl, fileUrlFromPath(cache("Samples") / "kept.wav"));
    EXPECT_EQ(contentOf(cache("Samples") / "kept.wav"), "hello");
}

TEST_F(NativeDrag, OtherKindsDoNothing) {
    // Kinds match in their exact letter case, so "Sample" is as unknown as "video". The calls are
    // not cleared between the bodies, so the count after the loop covers all three.
    for (const char *body : {R"({"kind": "video", "name": "a.wav", "base64": "aGVsbG8="})",
                             R"({"kind": "Sample", "name": "a.wav", "base64": "aGVsbG8="})",
                             R"({"kind": 1, "name": "a.wav", "base64": "aGVsbG8="})"}) {
        drag(body);
    }
    // A kind of the wrong type counts as absent, so the last one is a sample.
    ASSERT_EQ(starter.calls.size(), 1u);
    EXPECT_EQ(allFiles(), std::vector<std::string>{"data/ORVELINCloud/Samples/a.wav"});
}

// `presetFile` and `label` are separate because the file name is made fit for the disk while the
// label keeps the name as the page sent it.
struct PluginDragCase {
    const char *body;
    const char *presetFile;
    const char *label;
    Rgba accent;
};

TEST_F(NativeDrag, PluginsDragTheirRewrittenPresetFile) {
    // The colour cases show two different outcomes for bad text. "#abc" is too short and gives the
    // default accent, while "zzzzzz" is long enough but has no leading hex digit, so it reads as
    // zero and gives black. A colour that is not a string counts as absent.
    const PluginDragCase cases[] = {
        {R"({"kind": "plugin", "name": "Vox: Lead", "subtype": "Ovvx"})", "Vox_ Lead.aupreset", "Vox: Lead",
         kDefaultPluginAccent},
        {R"({"kind": "plugin"})", "ORVELIN Plugin.aupreset", "ORVELIN Plugin", kDefaultPluginAccent},
        {R"({"kind": "plugin", "name": "R", "color": "#abc"})", "R.aupreset", "R", kDefaultPluginAccent},
        {R"({"kind": "plugin", "name": "R", "color": "#1E90FF"})", "R.aupreset", "R",
         Rgba{0x1E / 255.0, 0x90 / 255.0, 1.0, 1.0}},
        {R"({"kind": "plugin", "name": "R", "color": "zzzzzz"})", "R.aupreset", "R", Rgba{0, 0, 0, 1}},
        {R"({"kind": "plugin", "name": "../../up", "color": 5})", "up.aupreset", "../../up", kDefaultPluginAccent},
    };
    for (const PluginDragCase &c : cases) {
        starter.calls.clear();
        fs::remove_all(dataHome);
        drag(c.body);
        const fs::path file = cache("Presets") / c.presetFile;
        EXPECT_TRUE(fs::is_regular_file(file)) << c.body;
        EXPECT_EQ(allFiles(), std::vector<std::string>{"data/ORVELINCloud/Presets/" + std::string(c.presetFile)});
        ASSERT_EQ(starter.calls.size(), 1u) << c.body;
        EXPECT_EQ(starter.calls[0].fileUrl, fileUrlFromPath(file));
        EXPECT_EQ(starter.calls[0].label, c.label);
        EXPECT_EQ(starter.calls[0].badge, "AU");
        EXPECT_EQ(starter.calls[0].accent, c.accent) << c.body;
    }
}

TEST_F(NativeDrag, NothingIsDraggedWhenTheFileCannotBeWritten) {
    // A regular file cannot contain folders, so nothing can be created below "blocked", not even
    // by root. Both variables point there, so neither the data home nor the temporary folder they
    // name can take the file.
    std::ofstream(root / "blocked") << "x";
    dataHomeVariable.set((root / "blocked" / "data").string());
    temporaryVariable.set((root / "blocked" / "tmp").string());
    drag(R"({"kind": "midi", "name": "a.mid", "base64": "aGVsbG8="})");
    drag(R"({"kind": "plugin", "name": "P"})");
    EXPECT_TRUE(starter.calls.empty());
}

// An absent `text` stands for a message without a colour, which is a different input from the
// empty string even though both give the default accent.
struct ColorCase {
    std::optional<std::string> text;
    Rgba color;
};

TEST(ColorFromHexString, ReadsTheLow24BitsOfAHexadecimalNumber) {
    const auto rgb = [](unsigned r, unsigned g, unsigned b) { return Rgba{r / 255.0, g / 255.0, b / 255.0, 1.0}; };
    // Text needs at least six UTF-16 units, counting the "#": "#abcd" has five and gives the
    // default, "#abcde" has six and reads as 0x0ABCDE. Leading spaces and "0x" are skipped, and
    // reading stops at the first other character, so "#12G456" is 0x12, a faint blue. "#11223344"
    // keeps its low 24 bits, 0x223344. Values beyond 32 bits clamp and do not wrap: "#100000000"
    // gives white, not black.
    const ColorCase cases[] = {
        {std::nullopt, kDefaultPluginAccent},
        {"", kDefaultPluginAccent},
        {"#abc", kDefaultPluginAccent},
        {"#abcd", kDefaultPluginAccent},
        {"#abcde", rgb(0x0A, 0xBC, 0xDE)},
        {"12345", kDefaultPluginAccent},
        {"#\xC3\xA9\xC3\xA9\xC3\xA9", kDefaultPluginAccent},  // seven bytes, four units
        {"#00ff00", rgb(0, 255, 0)},
        {"#1E90FF", rgb(0x1E, 0x90, 0xFF)},
        {"1E90FF", rgb(0x1E, 0x90, 0xFF)},
        {"#11223344", rgb(0x22, 0x33, 0x44)},
        {"  0x00FF00", rgb(0, 255, 0)},
        {"#0XABCDEF", rgb(0xAB, 0xCD, 0xEF)},
        {"#12G456", rgb(0, 0, 0x12)},
        {"zzzzzz", rgb(0, 0, 0)},
        {"#zzzzzz", rgb(0, 0, 0)},
        {"#FFFFFFFFF", rgb(255, 255, 255)},
        {"#100000000", rgb(255, 255, 255)},
        {"##123456", rgb(0, 0, 0)},
    };
    for (const ColorCase &c : cases) {
        // The view points into the case's own string, which outlives the call. An absent text
        // stays absent and does not turn into an empty view.
        const std::optional<std::string_view> text = c.text ? std::optional<std::string_view>(*c.text) : std::nullopt;
        EXPECT_EQ(colorFromHexString(text), c.color) << c.text.value_or("(none)");
    }
}

TEST(FileUrlFromPath, PercentEncodesEverythingButUnreservedCharactersAndSlashes) {
    // A space becomes %20, while underscore, dot, tilde and hyphen stay. Characters outside ASCII
    // are encoded byte by byte, so the two UTF-8 bytes C3 A9 give %C3%A9.
    EXPECT_EQ(fileUrlFromPath("/tmp/Vox_ Lead.aupreset"), "file:///tmp/Vox_%20Lead.aupreset");
    EXPECT_EQ(fileUrlFromPath("/a/#%?:\xC3\xA9~-.x"), "file:///a/%23%25%3F%3A%C3%A9~-.x");
}

TEST(DragFrame, PutsThePointer18PointsInAndHalfwayUp) {
    // The frame is 236 by 36 and starts 18 left of and 18 below the pointer: 100 - 18 = 82 and 50
    // - 18 = 32. Since 18 is half of 36, the pointer sits at mid-height. Near the origin the frame
    // may go negative and is not clamped.
    EXPECT_EQ(dragFrame({100, 50}), (DragRect{82, 32, 236, 36}));
    EXPECT_EQ(dragFrame({0, 0}), (DragRect{-18, -18, 236, 36}));
}

// A `targetWindow` of 0 means no particular window. The flag at the end of `expected` is true when
// the event had to be made and false when a real one was used.
struct EventCase {
    const char *what;
    std::optional<PointerEvent> recorded;
    std::optional<PointerEvent> current;
    std::uintptr_t targetWindow;
    DragEvent expected;
};

TEST(ChooseDragEvent, UsesARecordedLeftPressOrDragOfTheTargetWindowElseMakesOne) {
    const DragPoint pointer{40, 30};
    const PointerEvent downIn7{PointerEventKind::LeftMouseDown, 7, {5, 6}};
    const PointerEvent dragIn7{PointerEventKind::LeftMouseDragged, 7, {8, 9}};
    const PointerEvent dragIn9{PointerEventKind::LeftMouseDragged, 9, {1, 2}};
    const PointerEvent otherIn7{PointerEventKind::Other, 7, {3, 4}};
    const DragEvent madeIn7{{PointerEventKind::LeftMouseDragged, 7, pointer}, true};
    // The current event counts only when nothing was recorded. If a recorded event exists but
    // belongs to another window or is of another kind, a new event is made even though `dragIn7`
    // would fit. A made event takes the pointer position, except without a target window, where it
    // lies at 0, 0.
    const EventCase cases[] = {
        {"recorded press", downIn7, dragIn7, 7, {downIn7, false}},
        {"recorded drag", dragIn7, std::nullopt, 7, {dragIn7, false}},
        {"no record: current event", std::nullopt, dragIn7, 7, {dragIn7, false}},
        {"recorded in another window", dragIn9, dragIn7, 7, madeIn7},
        {"recorded event of another kind", otherIn7, dragIn7, 7, madeIn7},
        {"nothing at all", std::nullopt, std::nullopt, 7, madeIn7},
        {"no target window: any window", dragIn9, std::nullopt, 0, {dragIn9, false}},
        {"no target window, nothing usable", otherIn7, std::nullopt, 0,
         {{PointerEventKind::LeftMouseDragged, 0, {0, 0}}, true}},
    };
    for (const EventCase &c : cases) {
        EXPECT_EQ(chooseDragEvent(c.recorded, c.current, c.targetWindow, pointer), c.expected) << c.what;
    }
}

}  // namespace
