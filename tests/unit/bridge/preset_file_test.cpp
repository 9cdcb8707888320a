// Preset files: the packed codes, and the XML property list itself, read
// back with libplist's own reader.
#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bridge/preset_file.h"
#include "tests/unit/bridge/scratch_folders.h"

namespace fs = std::filesystem;

namespace {

// Checks how text codes are packed and what a preset file on disk holds. The packing is a plain
// table of texts and numbers; the other tests have ensureAUPresetFile write into the scratch
// folders and read the result back. There readPreset turns a file into a list of entries in file
// order, and expectPreset holds that list against a fixed layout of five keys. The packed subtype
// shows up again as one of those numbers, so both halves meet in the file.
TEST(PackCodeText, FirstFourBytesOfTextsOfAtLeastFourUnits) {
    // The first byte is the highest: O, v, c, l are 4F 76 63 6C, giving 0x4F76636C. Length is
    // counted in UTF-16 units but the code is taken from UTF-8 bytes, so the last case passes with
    // four units and its code ends in the middle of a character.
    const std::pair<std::string, std::uint32_t> cases[] = {
        {"Ovcl", 0x4F76636Cu},
        {"aufx", 1635083896u},
        {"Orvl", 0x4F72766Cu},
        {"Ovclxx", 0x4F76636Cu},
        {"Ov", 0},
        {"", 0},
        {"\xC3\xA9\xC3\xA9", 0},                         // two units in four bytes
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 0xC3A9C3A9u},  // four units
        {"ab\xF0\x9F\x8E\xB5", 0x6162F09Fu},              // a pair makes four units
    };
    for (const auto &[text, code] : cases) EXPECT_EQ(packCodeText(text), code) << text;
}

// One entry of the root dictionary, in file order.
struct Entry {
    std::string key;
    std::string text;        // for strings
    // Stays 0 for an entry that is no integer, just as text stays empty for one that is no string;
    // check type before relying on either.
    std::uint64_t number{};  // for integers
    plist_type type{};
};

// A file that is absent or does not parse leaves root null: the test is marked as failed and the
// list comes back empty, which then stops expectPreset at its size check.
std::vector<Entry> readPreset(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    const std::string xml((std::istreambuf_iterator<char>(in)), {});
    plist_t root = nullptr;
    plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &root);
    std::vector<Entry> entries;
    if (root == nullptr) {
        ADD_FAILURE() << "not a property list: " << xml;
        return entries;
    }
    EXPECT_EQ(plist_get_node_type(root), PLIST_DICT);
    plist_dict_iter iterator = nullptr;
    plist_dict_new_iter(root, &iterator);
    for (;;) {
        // Both pointers are reset on each turn, since a key that is still null after the call is
        // what ends the loop.
        char *key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(root, iterator, &key, &value);
        if (key == nullptr) break;
        Entry entry{key, {}, 0, plist_get_node_type(value)};
        // The key is a copy that the caller must free, and the entry already holds its own string.
        // The value still belongs to the tree and must not be freed here.
        std::free(key);
        if (entry.type == PLIST_STRING) {
            char *text = nullptr;
            plist_get_string_val(value, &text);
            entry.text = text;
            std::free(text);
        } else if (entry.type == PLIST_UINT) {
            plist_get_uint_val(value, &entry.number);
        }
        entries.push_back(entry);
    }
    std::free(iterator);
    // Releases every value node with the root, so the entries may keep copies only, no plist_t.
    plist_free(root);
    return entries;
}

class PresetFile : public ScratchFolders {
protected:
    void expectPreset(const fs::path &file, const std::string &name, std::uint32_t subtype) {
        const std::vector<Entry> entries = readPreset(file);
        // Guards the indexing below. ASSERT_EQ returns from this helper only, so the calling test
        // carries on after a failure.
        ASSERT_EQ(entries.size(), 5u) << file;
        // The entries are in file order, so this checks the order of the keys as well as their
        // names and types.
        const std::pair<const char *, plist_type> layout[] = {{"manufacturer", PLIST_UINT},
                                                              {"name", PLIST_STRING},
                                                              {"subtype", PLIST_UINT},
                                                              {"type", PLIST_UINT},
                                                              {"version", PLIST_UINT}};
        for (std::size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(entries[i].key, layout[i].first);
            EXPECT_EQ(entries[i].type, layout[i].second) << layout[i].first;
        }
        EXPECT_EQ(entries[0].number, 0x4F72766Cu);
        // The name is kept as it was given, even where the file name had to be cleaned.
        EXPECT_EQ(entries[1].text, name);
        EXPECT_EQ(entries[2].number, subtype);
        EXPECT_EQ(entries[3].number, 1635083896u);
        EXPECT_EQ(entries[4].number, 0u);
    }
};

TEST_F(PresetFile, WritesTheFiveKeysAsAnXmlPropertyList) {
    const fs::path file = ensureAUPresetFile("Vox: Lead", "Ovcl");
    EXPECT_EQ(file, cache("Presets") / "Vox_ Lead.aupreset");
    expectPreset(file, "Vox: Lead", 0x4F76636Cu);
    // The parsed entries do not show whether the XML declaration is there, so the first line is
    // read as text.
    std::ifstream in(file);
    std::string first;
    std::getline(in, first);
    // With a start position of 0, rfind can match only at the beginning of the line.
    EXPECT_EQ(first.rfind("<?xml version=\"1.0\"", 0), 0u) << first;
}

// An empty optional stands for an argument that is not given, which differs from an empty string:
// a missing name is stored as "Default", an empty one as empty text.
struct PresetCase {
    std::optional<std::string> name;
    std::optional<std::string> subtype;
    std::string file;
    std::string nameEntry;
    std::uint32_t subtypeEntry;
};

TEST_F(PresetFile, NamesAndSubtypesTakeTheirDefaultsAndPacking) {
    const PresetCase cases[] = {
        {std::nullopt, std::nullopt, "ORVELIN Plugin.aupreset", "Default", 0x4F76636Cu},
        {"Reverb", "Ov", "Reverb.aupreset", "Reverb", 0},
        {"Reverb", "Ovrbxx", "Reverb.aupreset", "Reverb", 0x4F767262u},
        {"", "Ovcl", "ORVELIN Plugin.aupreset", "", 0x4F76636Cu},
        {"<&> \"quoted\" 'x' \xC3\xA9", "Ovcl", "<&> \"quoted\" 'x' \xC3\xA9.aupreset", "<&> \"quoted\" 'x' \xC3\xA9",
         0x4F76636Cu},
        {"../../Presets/x", "Ovcl", "x.aupreset", "../../Presets/x", 0x4F76636Cu},
        {"..", "Ovcl", "ORVELIN Plugin.aupreset", "..", 0x4F76636Cu},
    };
    for (const PresetCase &c : cases) {
        // Several cases share a file name, so a file left by the case before could otherwise pass
        // for this one's.
        fs::remove_all(dataHome);
        const std::optional<std::string_view> name = c.name ? std::optional<std::string_view>(*c.name) : std::nullopt;
        const std::optional<std::string_view> subtype =
            c.subtype ? std::optional<std::string_view>(*c.subtype) : std::nullopt;
        const fs::path file = ensureAUPresetFile(name, subtype);
        EXPECT_EQ(file, cache("Presets") / c.file);
        expectPreset(file, c.nameEntry, c.subtypeEntry);
        // One file in the whole tree also shows that the names with ".." in them wrote nothing
        // elsewhere.
        EXPECT_EQ(allFiles(), std::vector<std::string>{"data/ORVELINCloud/Presets/" + c.file});
    }
}

TEST_F(PresetFile, EveryCallRewritesTheFile) {
    ensureAUPresetFile("Lead", "Ovcl");
    // The same name gives the same path, so the subtype read back must be that of the second call.
    const fs::path file = ensureAUPresetFile("Lead", "Ovrb");
    expectPreset(file, "Lead", 0x4F767262u);
}

TEST_F(PresetFile, ThePathIsReturnedEvenWhenNothingCouldBeWritten) {
    // A regular file where a parent folder is needed makes it impossible to create the folders
    // below it.
    std::ofstream(root / "blocked") << "x";
    dataHomeVariable.set((root / "blocked" / "data").string());
    // The temporary folder is the fallback for the data home, so both have to be blocked; the path
    // returned is the one under the fallback.
    temporaryVariable.set((root / "blocked" / "tmp").string());
    const fs::path file = ensureAUPresetFile("Lead", "Ovcl");
    EXPECT_EQ(file, root / "blocked/tmp/ORVELINCloud/Presets/Lead.aupreset");
    EXPECT_FALSE(fs::exists(file));
}

}  // namespace
