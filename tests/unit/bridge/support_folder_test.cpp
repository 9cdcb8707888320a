// The support folder and the safe file names inside it: where the folders
// are, where they go when the data folder cannot be used, how page names are
// cleaned, and how files are written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "bridge/support_folder.h"
#include "tests/unit/bridge/scratch_folders.h"

namespace fs = std::filesystem;

namespace {

// Feeds tables of inputs to the naming functions and runs the folder and file functions in a
// scratch tree. The folder tests change the data home, home and temporary variables, then ask for
// a folder and look at the disk. An unset, empty or relative data home gives way to the home
// folder, while one that cannot be created sends the request straight to the temporary folder. The
// write tests check results through a separate reader and a listing of the whole tree, so stray
// files show up as well.
struct NameCase {
    std::optional<std::string> name;
    std::string cleaned;
};

TEST(SanitizeFileName, KeepsOneSafeComponentOfWhatThePageSent) {
    // Trailing slashes go first, then the last component is kept and cleaned: "a/b:c" leaves
    // "b:c", which becomes "b_c". "x/../" ends in "..", so it takes the fallback, but slashes
    // alone give "_". A backslash does not separate. Names holding a zero byte need an explicit
    // length, or the string would end at that byte.
    const NameCase cases[] = {
        {std::nullopt, "fallback.wav"},
        {"", "fallback.wav"},
        {"beat.wav", "beat.wav"},
        {"Loops/beat.MID", "beat.MID"},
        {"a:b.wav", "a_b.wav"},
        {"///", "_"},
        {"/", "_"},
        {"dir/", "dir"},
        {"a/b/", "b"},
        {"../../x", "x"},
        {"a/b:c", "b_c"},
        {".", "fallback.wav"},
        {"..", "fallback.wav"},
        {"../..", "fallback.wav"},
        {"x/../", "fallback.wav"},
        {"...", "..."},
        {" spaced  Name .WAV", " spaced  Name .WAV"},
        {"C:\\temp\\x.wav", "C_\\temp\\x.wav"},
        {std::string("a\0b.wav", 7), "a_b.wav"},
        {std::string("\0", 1), "_"},
        {std::string(".\0.", 3), "._."},
        {std::string(300, 'n'), std::string(300, 'n')},
    };
    for (const NameCase &c : cases) {
        // Keeps a missing name distinct from an empty one. The view borrows from the table entry,
        // which outlives the call.
        const std::optional<std::string_view> name =
            c.name ? std::optional<std::string_view>(*c.name) : std::nullopt;
        EXPECT_EQ(sanitizeFileName(name, "fallback.wav"), c.cleaned) << c.name.value_or("(none)");
    }
}

TEST(CacheFolderFor, MidiIsANameEndingInDotMidInAnyCase) {
    const std::pair<const char *, SupportFolder> cases[] = {
        {"beat.mid", SupportFolder::Midi},    {"Beat.MID", SupportFolder::Midi},  {"x.Mid", SupportFolder::Midi},
        {".mid", SupportFolder::Midi},        {"x.midi", SupportFolder::Samples}, {"mid", SupportFolder::Samples},
        {"x.mid.wav", SupportFolder::Samples}, {"xmid", SupportFolder::Samples},
    };
    for (const auto &[name, folder] : cases) EXPECT_EQ(cacheFolderFor(name), folder) << name;
}

class SupportFolders : public ScratchFolders {};

// The loops below cover just the folders listed here, so a new one has to be added by hand.
constexpr SupportFolder kAllFolders[] = {SupportFolder::Samples, SupportFolder::Midi, SupportFolder::Presets};

TEST_F(SupportFolders, LivesUnderTheDataHomeAndIsCreated) {
    for (const SupportFolder folder : kAllFolders) {
        const fs::path expected = dataHome / "ORVELINCloud" / supportFolderName(folder);
        EXPECT_EQ(orvelinSupportDir(folder), expected);
        EXPECT_TRUE(fs::is_directory(expected));
        // An existing folder is used as it is.
        EXPECT_EQ(orvelinSupportDir(folder), expected);
    }
    // The loop builds its expected paths with supportFolderName itself, so a changed name would
    // pass there; this literal pins the spelling.
    EXPECT_EQ(supportFolderName(SupportFolder::Midi), "MIDI");
}

TEST_F(SupportFolders, WithoutAUsableDataHomeFallsBackToTheHomeFolder) {
    for (const std::optional<std::string> &value : {std::optional<std::string>(), std::optional<std::string>(""),
                                                   std::optional<std::string>("relative/data")}) {
        dataHomeVariable.set(value);
        EXPECT_EQ(orvelinSupportDir(SupportFolder::Samples), home / ".local/share/ORVELINCloud/Samples")
            << value.value_or("(unset)");
    }
    // A relative value that was used after all would leave this folder in the working directory.
    EXPECT_FALSE(fs::exists("relative"));
}

TEST_F(SupportFolders, WithoutDataHomeOrHomeUsesTheTemporaryFolder) {
    dataHomeVariable.set(std::nullopt);
    homeVariable.set(std::nullopt);
    EXPECT_EQ(orvelinSupportDir(SupportFolder::Midi), temporary / "ORVELINCloud/MIDI");
    EXPECT_TRUE(fs::is_directory(temporary / "ORVELINCloud/MIDI"));
}

TEST_F(SupportFolders, AFolderThatCannotBeCreatedMovesEveryFolderToTheTemporaryFolder) {
    // A plain file where a parent folder should be: no one can create the
    // folder there, not even root.
    std::ofstream(root / "blocked") << "x";
    dataHomeVariable.set((root / "blocked" / "data").string());
    for (const SupportFolder folder : kAllFolders) {
        const fs::path expected = temporary / "ORVELINCloud" / supportFolderName(folder);
        EXPECT_EQ(orvelinSupportDir(folder), expected);
        EXPECT_TRUE(fs::is_directory(expected));
    }
}

TEST_F(SupportFolders, WhenNothingCanBeCreatedTheTemporaryPathIsStillReturned) {
    std::ofstream(root / "blocked") << "x";
    dataHomeVariable.set((root / "blocked" / "data").string());
    temporaryVariable.set((root / "blocked" / "tmp").string());
    // The path comes back although no folder exists there, so a caller learns of the failure only
    // when it tries to use it.
    EXPECT_EQ(orvelinSupportDir(SupportFolder::Presets), root / "blocked/tmp/ORVELINCloud/Presets");
}

// Reads without readWholeFile, so the write tests do not depend on it. A file that cannot be
// opened gives an empty string, just like an empty file.
std::string contentOf(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(SupportFolders, AtomicWriteReplacesTheFileAndLeavesNothingElse) {
    const fs::path file = root / "home" / "x.wav";
    ASSERT_TRUE(writeFileAtomically(file, "first"));
    // The length of 6 counts the zero byte in the middle; a write that stopped there would store
    // only "sec".
    ASSERT_TRUE(writeFileAtomically(file, std::string("sec\0nd", 6)));
    EXPECT_EQ(contentOf(file), std::string("sec\0nd", 6));
    EXPECT_EQ(allFiles(), std::vector<std::string>{"home/x.wav"});
}

TEST_F(SupportFolders, AtomicWriteFailsCleanlyWhereTheFolderOrNameCannotTakeIt) {
    fs::create_directories(home / "taken");
    // Three ways to fail: the parent folder is missing, the name is longer than the 255 bytes
    // common file systems allow, and the target is already a directory.
    const fs::path targets[] = {root / "missing" / "x.wav", home / std::string(300, 'n'), home / "taken"};
    for (const fs::path &target : targets) EXPECT_FALSE(writeFileAtomically(target, "bytes")) << target;
    EXPECT_TRUE(fs::is_directory(home / "taken"));
    EXPECT_TRUE(allFiles().empty());
}

TEST_F(SupportFolders, AtomicWriteReplacesASymbolicLinkInsteadOfWritingThroughIt) {
    const fs::path outside = root / "outside.txt";
    std::ofstream(outside) << "keep";
    fs::create_symlink(outside, home / "link.wav");
    ASSERT_TRUE(writeFileAtomically(home / "link.wav", "new"));
    EXPECT_EQ(contentOf(outside), "keep");
    EXPECT_FALSE(fs::is_symlink(home / "link.wav"));
    EXPECT_EQ(contentOf(home / "link.wav"), "new");
}

TEST_F(SupportFolders, ReadsWholeRegularFilesOnly) {
    std::string big(200000, '\0');
    // Since 7 is odd, the low byte runs through all 256 values, zero and line ends included,
    // before it repeats: i = 37 gives 259, stored as 3.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    ASSERT_TRUE(writeFileAtomically(home / "big.bin", big));
    EXPECT_EQ(readWholeFile(home / "big.bin"), big);
    ASSERT_TRUE(writeFileAtomically(home / "empty.bin", ""));
    // An empty file is a successful read of no bytes, unlike the missing file and the folder
    // below, which give no value.
    EXPECT_EQ(readWholeFile(home / "empty.bin"), "");
    EXPECT_EQ(readWholeFile(home / "missing.bin"), std::nullopt);
    EXPECT_EQ(readWholeFile(home), std::nullopt);
}

}  // namespace
