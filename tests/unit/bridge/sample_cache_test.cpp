// The "cacheSample" channel: where each page name lands, what is written,
// and that no name, however hostile, writes outside the cache folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "bridge/headless_entry.h"
#include "bridge/page_value_json.h"
#include "bridge/sample_cache.h"
#include "tests/unit/bridge/scratch_folders.h"

namespace fs = std::filesystem;

namespace {

// Sends page messages to the sample cache and checks which files appear on disk. Most tests build
// a message with body, pass it to storeCachedSample, then list the scratch tree with allFiles and
// read the bytes back with contentOf. Listing the whole tree, not just looking at the expected
// path, is what shows that nothing landed elsewhere. The last test takes the same road from the
// exported entry point.
constexpr const char *kHelloBase64 = "aGVsbG8=";  // "hello"

class SampleCache : public ScratchFolders {
protected:
    // An empty optional leaves its key out altogether, which is not the same as an empty text. The
    // name is a PageValue so that a test can send one that is no string.
    static PageValue body(std::optional<PageValue> name, std::optional<std::string> base64) {
        PageValue value = PageValue::dictionary();
        if (name) value.set("name", *name);
        if (base64) value.set("base64", PageValue::string(*base64));
        return value;
    }

    // A file that cannot be opened gives empty text, so comparing with the expected content fails
    // without a separate check.
    static std::string contentOf(const fs::path &file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

struct StoredCase {
    std::optional<PageValue> name;
    std::string file;  // relative to the scratch root
};

TEST_F(SampleCache, StoresEachNameUnderItsCleanedNameInItsFolder) {
    // Only the last part of a path is kept, and a colon or NUL in it becomes "_". The ending .mid
    // in any letter case selects the MIDI folder, but .midi does not. Missing, empty, "." and ".."
    // names become sample.wav. The two names with a NUL need their explicit lengths, 17 and 9,
    // because a plain literal would end at the NUL.
    const StoredCase cases[] = {
        {PageValue::string("Loops/beat.MID"), "data/ORVELINCloud/MIDI/beat.MID"},
        {PageValue::string("a:b.wav"), "data/ORVELINCloud/Samples/a_b.wav"},
        {std::nullopt, "data/ORVELINCloud/Samples/sample.wav"},
        {PageValue::number(5), "data/ORVELINCloud/Samples/sample.wav"},
        {PageValue::string("///"), "data/ORVELINCloud/Samples/_"},
        {PageValue::string("dir/"), "data/ORVELINCloud/Samples/dir"},
        {PageValue::string("x.midi"), "data/ORVELINCloud/Samples/x.midi"},
        {PageValue::string("../../x"), "data/ORVELINCloud/Samples/x"},
        {PageValue::string("a/b:c"), "data/ORVELINCloud/Samples/b_c"},
        {PageValue::string("../../evil.mid"), "data/ORVELINCloud/MIDI/evil.mid"},
        {PageValue::string("."), "data/ORVELINCloud/Samples/sample.wav"},
        {PageValue::string(".."), "data/ORVELINCloud/Samples/sample.wav"},
        {PageValue::string(""), "data/ORVELINCloud/Samples/sample.wav"},
        {PageValue::string(std::string("../x\0/../../y.wav", 17)), "data/ORVELINCloud/Samples/y.wav"},
        {PageValue::string(std::string("evil\0.wav", 9)), "data/ORVELINCloud/Samples/evil_.wav"},
    };
    for (const StoredCase &c : cases) {
        // Each case starts with no data folder, so the list below can hold only its own file.
        fs::remove_all(dataHome);
        storeCachedSample(body(c.name, kHelloBase64));
        EXPECT_EQ(allFiles(), std::vector<std::string>{c.file});
        EXPECT_EQ(contentOf(root / c.file), "hello") << c.file;
    }
}

TEST_F(SampleCache, ANameTooLongForTheFileSystemWritesNothingAnywhere) {
    // Cleaning drops the "../" but does not shorten the rest, so both names exceed the usual limit
    // of 255 bytes for a file name, one with a path in front and one without.
    storeCachedSample(body(PageValue::string("../" + std::string(5000, 'n') + ".wav"), kHelloBase64));
    storeCachedSample(body(PageValue::string(std::string(300, 'n')), kHelloBase64));
    EXPECT_TRUE(allFiles().empty());
}

TEST_F(SampleCache, MissingOrEmptyBase64WritesNothingAndCreatesNoFolder) {
    storeCachedSample(body(PageValue::string("x.wav"), std::nullopt));
    storeCachedSample(body(PageValue::string("x.wav"), ""));
    // The helper takes only text for base64, so the number is set afterwards.
    PageValue wrongKind = body(PageValue::string("x.wav"), std::nullopt);
    wrongKind.set("base64", PageValue::number(1));
    storeCachedSample(wrongKind);
    // The fixture creates the home and temporary folders but not this one, so its absence proves
    // that nothing was prepared before the text was checked.
    EXPECT_FALSE(fs::exists(dataHome));
}

TEST_F(SampleCache, Base64WithNothingToDecodeCreatesTheFolderButNoFile) {
    // No character of the alphabet, seven characters without their padding, and padding alone.
    // Unlike a missing or empty text, these get as far as the folder.
    for (const char *text : {"!!!!", "aGVsbG8", "===="}) {
        storeCachedSample(body(PageValue::string("x.wav"), text));
        EXPECT_TRUE(fs::is_directory(cache("Samples"))) << text;
        EXPECT_TRUE(allFiles().empty()) << text;
    }
}

TEST_F(SampleCache, Base64WithLineBreaksAndSpacesDecodesAndReplacesAnEarlierFile) {
    storeCachedSample(body(PageValue::string("take.wav"), "Zmlyc3Q="));  // "first"
    // Without the breaks and spaces this is aGVsbG8gd29ybGQ=, which is "hello world". An exact
    // match also shows that the new bytes replace "first" and are not appended to it.
    storeCachedSample(body(PageValue::string("take.wav"), "aGVs\r\nbG8g\n d29y bGQ="));
    EXPECT_EQ(contentOf(cache("Samples") / "take.wav"), "hello world");
    EXPECT_EQ(allFiles(), std::vector<std::string>{"data/ORVELINCloud/Samples/take.wav"});
}

TEST_F(SampleCache, AnUnusableDataHomeStoresUnderTheTemporaryFolder) {
    // A regular file in the place of a parent folder, so the data home cannot be created below it.
    std::ofstream(root / "blocked") << "x";
    dataHomeVariable.set((root / "blocked" / "data").string());
    storeCachedSample(body(PageValue::string("beat.mid"), kHelloBase64));
    EXPECT_EQ(contentOf(temporary / "ORVELINCloud/MIDI/beat.mid"), "hello");
}

// The exported headless entry fills the cache without any services installed.
TEST_F(SampleCache, HeadlessMessagesFillTheUsersCache) {
    setHeadlessServices(nullptr);
    EXPECT_EQ(OrvelinVarovPostPageMessage("cacheSample", R"({"name": "Loops/vox.wav", "base64": "aGVsbG8="})"),
              kPageMessageDispatched);
    // The return value says only that the message was dispatched, and the silent channels below
    // return the same, so the files have to be checked as well.
    EXPECT_EQ(contentOf(cache("Samples") / "vox.wav"), "hello");
    // The services that need a display or a page stay silent.
    EXPECT_EQ(OrvelinVarovPostPageMessage("nativeDrag", R"({"name": "d.wav", "base64": "aGVsbG8="})"),
              kPageMessageDispatched);
    EXPECT_EQ(OrvelinVarovPostPageMessage("openPlugin", R"({"slug": "orvelin-cloud"})"), kPageMessageDispatched);
    // The drag message carried valid base64 for d.wav; the unchanged list shows that it was not
    // stored.
    EXPECT_EQ(allFiles(), std::vector<std::string>{"data/ORVELINCloud/Samples/vox.wav"});
}

}  // namespace
