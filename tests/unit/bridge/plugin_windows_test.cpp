// Child plug-in windows: size, title and place of each window, where its page
// is found, and the table that keeps one window per slug, through a fake
// window host.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bridge/page_value_json.h"
#include "bridge/plugin_windows.h"
#include "tests/unit/bridge/platform_fakes.h"
#include "tests/unit/bridge/scratch_folders.h"

namespace fs = std::filesystem;

namespace {

// Follows a plug-in window from message to screen: the slug is checked, its page looked up, a
// size, title and centred frame worked out, and the host asked for a window that is then kept in a
// table under the slug. The layout tests call the plain functions directly. The ChildWindows tests
// run ChildPluginWindows over real files in a scratch folder and inspect what the fake host was
// asked to make. What the table holds decides whether a later open fronts a window or makes
// another.
TEST(PluginWindowLayout, SizeDependsOnTheSlug) {
    EXPECT_EQ(pluginWindowSize("orvelin-cloud"), (WindowSize{376, 700}));
    EXPECT_EQ(pluginWindowSize("orvelin-reverb"), (WindowSize{680, 580}));
    EXPECT_EQ(pluginWindowSize("orvelin-tune"), (WindowSize{940, 620}));
    // Matching is by exact case, so this slug misses the cloud size and gets 940 by 620.
    EXPECT_EQ(pluginWindowSize("Orvelin-Cloud"), (WindowSize{940, 620}));
}

TEST(PluginWindowLayout, TitleIsTheNameOrSlugWithTheHostSuffix) {
    EXPECT_EQ(pluginWindowTitle("orvelin-cloud", "Cloud"), "Cloud \xE2\x80\x94 ORVELIN Live Host");
    EXPECT_EQ(pluginWindowTitle("orvelin-cloud", std::nullopt), "orvelin-cloud \xE2\x80\x94 ORVELIN Live Host");
}

TEST(PluginWindowLayout, CentredOnTheVisibleFrameOrTheOriginWithoutAScreen) {
    EXPECT_EQ(centredWindowFrame(WindowFrame{0, 0, 1440, 900}, {940, 620}), (WindowFrame{250, 140, 940, 620}));
    // Half of the spare room goes on each side, added to the frame's own origin: 100 + (1000 -
    // 376) / 2 = 412 and 25 + (800 - 700) / 2 = 75.
    EXPECT_EQ(centredWindowFrame(WindowFrame{100, 25, 1000, 800}, {376, 700}), (WindowFrame{412, 75, 376, 700}));
    // Without a screen the window is centred on the point 0,0, so its origin is minus half its
    // size: -340 and -290.
    EXPECT_EQ(centredWindowFrame(std::nullopt, {680, 580}), (WindowFrame{-340, -290, 680, 580}));
}

TEST(PluginWindowLayout, SlugsAreOneFolderName) {
    // Three dots make an ordinary folder name, unlike one or two, and a backslash is not treated
    // as a separator.
    for (const char *slug : {"orvelin-cloud", "a", "...", "with space", "a\\b"}) EXPECT_TRUE(isPluginSlug(slug)) << slug;
    // The last slug is built with its length, 3; without it the string would end at the zero byte
    // and become a, which is valid.
    for (const std::string &slug : {std::string(), std::string("."), std::string(".."), std::string("../x"),
                                   std::string("a/b"), std::string("/abs"), std::string("a\0b", 3)}) {
        EXPECT_FALSE(isPluginSlug(slug)) << slug;
    }
}

// Nothing in the fixture writes a page, so each test decides which pages exist in the bundle and
// in the preview folder.
class ChildWindows : public ScratchFolders {
protected:
    fs::path resources = root / "bundle/Contents/Resources";
    fs::path previewRoot = root / "preview";
    std::shared_ptr<FakeWindowHost> host = std::make_shared<FakeWindowHost>();
    // Must stay below host and the two folders, which have to be initialized before they are
    // passed in.
    ChildPluginWindows windows{host, resources, previewRoot};

    static fs::path writePage(const fs::path &file, const std::string &text) {
        fs::create_directories(file.parent_path());
        // Binary mode keeps the bytes exactly as given, and the temporary stream closes at the end
        // of the statement, so the file is complete before a window opens.
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }
    fs::path bundledPage(const std::string &slug) {
        return writePage(resources / "plugins" / slug / "index.html", "<p>" + slug + "</p>");
    }
    void open(const std::string &json) { windows.open(parsePageJson(json).value()); }
};

TEST_F(ChildWindows, OpensTheBundledPageSizedTitledAndCentred) {
    const fs::path page = bundledPage("orvelin-cloud");
    open(R"({"slug": "orvelin-cloud", "name": "Cloud"})");
    ASSERT_EQ(host->made.size(), 1u);
    const PluginWindowSetup &setup = host->made[0]->setup;
    EXPECT_EQ(setup.slug, "orvelin-cloud");
    EXPECT_EQ(setup.title, "Cloud \xE2\x80\x94 ORVELIN Live Host");
    // On the fake 1440 by 900 screen: (1440 - 376) / 2 = 532 and (900 - 700) / 2 = 100.
    EXPECT_EQ(setup.contentFrame, (WindowFrame{532, 100, 376, 700}));
    EXPECT_EQ(setup.page.indexFile, page);
    EXPECT_EQ(setup.page.folder, page.parent_path());
    EXPECT_EQ(setup.page.html, "<p>orvelin-cloud</p>");
    EXPECT_EQ(host->made[0]->frontings, 1);
    EXPECT_EQ(windows.windowFor("orvelin-cloud"), host->made[0]);
}

TEST_F(ChildWindows, AVisibleWindowIsOnlyBroughtToTheFront) {
    bundledPage("orvelin-reverb");
    open(R"({"slug": "orvelin-reverb"})");
    open(R"({"slug": "orvelin-reverb", "name": "Other name"})");
    ASSERT_EQ(host->made.size(), 1u);
    // One fronting comes from making the window and one from the second open.
    EXPECT_EQ(host->made[0]->frontings, 2);
    // The name in the second message has no effect, because the title was set when the window was
    // made.
    EXPECT_EQ(host->made[0]->setup.title, "orvelin-reverb \xE2\x80\x94 ORVELIN Live Host");
}

TEST_F(ChildWindows, AMinimisedWindowIsReplacedByANewOne) {
    bundledPage("orvelin-tune");
    open(R"({"slug": "orvelin-tune"})");
    // Set directly rather than through close, so closings stays 0 unless open itself closes the
    // replaced window.
    host->made[0]->visible = false;
    open(R"({"slug": "orvelin-tune"})");
    ASSERT_EQ(host->made.size(), 2u);
    EXPECT_EQ(windows.windowFor("orvelin-tune"), host->made[1]);
    EXPECT_EQ(host->made[0]->closings, 0);
}

TEST_F(ChildWindows, TheBundleComesFirstThenThePreviewFolder) {
    const fs::path preview = writePage(previewRoot / "orvelin-tune/preview/index.html", "<p>preview</p>");
    open(R"({"slug": "orvelin-tune"})");
    ASSERT_EQ(host->made.size(), 1u);
    EXPECT_EQ(host->made[0]->setup.page.indexFile, preview);

    const fs::path bundled = bundledPage("orvelin-tune");
    // A window still visible would only be fronted; hiding it makes the next open look for the
    // page again.
    host->made[0]->visible = false;
    open(R"({"slug": "orvelin-tune"})");
    ASSERT_EQ(host->made.size(), 2u);
    EXPECT_EQ(host->made[1]->setup.page.indexFile, bundled);
}

TEST_F(ChildWindows, WithoutAPreviewRootOnlyTheBundleCounts) {
    writePage(previewRoot / "orvelin-tune/preview/index.html", "<p>preview</p>");
    ChildPluginWindows noPreview{host, resources, fs::path()};
    // The preview page does exist on disk, so it is the empty preview root that keeps the window
    // from opening.
    noPreview.open("orvelin-tune", std::nullopt);
    EXPECT_TRUE(host->made.empty());
    // Empty roots must not turn into a search relative to the working folder.
    EXPECT_EQ(findPluginPage(fs::path(), fs::path(), "orvelin-tune"), std::nullopt);
}

TEST_F(ChildWindows, NothingOpensWithoutASlugOrAPage) {
    bundledPage("orvelin-cloud");
    // In turn: no slug, an empty one, one that is not text, a name without a slug, and a
    // well-formed slug that has no page.
    for (const char *body : {R"({})", R"({"slug": ""})", R"({"slug": 5})", R"({"name": "Cloud"})",
                             R"({"slug": "missing"})"}) {
        open(body);
    }
    EXPECT_TRUE(host->made.empty());
}

TEST_F(ChildWindows, SlugsThatLeaveThePagesFolderOpenNothing) {
    // Pages that such slugs would reach if they were joined to the path.
    writePage(root / "bundle/Contents/index.html", "<p>outside</p>");
    // Three steps up from Resources/plugins lead to bundle, so ../../../secret would land here.
    writePage(root / "bundle/secret/index.html", "<p>outside</p>");
    writePage(resources / "index.html", "<p>the editor's page</p>");
    writePage(resources / "plugins/index.html", "<p>outside</p>");
    writePage(resources / "plugins/a/b/index.html", "<p>nested</p>");
    // The lookup puts a preview folder after the slug and previewRoot is itself named preview, so
    // the slug .. would lead back to this file.
    writePage(previewRoot / "index.html", "<p>outside</p>");
    // The length 17 counts the 15 characters of ../../../secret, the zero byte and the x. Cut off
    // at the zero byte, the slug would name the secret page.
    for (const std::string &slug : {std::string("../.."), std::string("../../../secret"), std::string("a/b"),
                                   std::string(".."), std::string("."), std::string("../../../secret\0x", 17)}) {
        windows.open(slug, std::nullopt);
        // The lookup is also called on its own, so it has to refuse these slugs without relying on
        // a check in open.
        EXPECT_EQ(findPluginPage(resources, previewRoot, slug), std::nullopt) << slug;
    }
    EXPECT_TRUE(host->made.empty());
}

TEST_F(ChildWindows, APageThatIsNotUtf8TextIsLoadedAsAFile) {
    const fs::path page = writePage(resources / "plugins/odd/index.html", "<p>\xFF\xFE</p>");
    open(R"({"slug": "odd"})");
    ASSERT_EQ(host->made.size(), 1u);
    EXPECT_EQ(host->made[0]->setup.page.indexFile, page);
    EXPECT_EQ(host->made[0]->setup.page.folder, page.parent_path());
    // The bytes FF and FE never occur in valid UTF-8, so no text is handed over; the file and
    // folder are still set for the host to load from.
    EXPECT_EQ(host->made[0]->setup.page.html, std::nullopt);
}

TEST_F(ChildWindows, AClosedWindowLeavesTheTableSoTheSlugOpensAfresh) {
    bundledPage("orvelin-cloud");
    bundledPage("orvelin-reverb");
    open(R"({"slug": "orvelin-cloud"})");
    open(R"({"slug": "orvelin-reverb"})");
    // Plays the host's report that a window is closing. Only that window's entry may go; the other
    // slug keeps its own.
    windows.windowClosing(*host->made[0]);
    EXPECT_EQ(windows.windowFor("orvelin-cloud"), nullptr);
    EXPECT_EQ(windows.windowFor("orvelin-reverb"), host->made[1]);
    open(R"({"slug": "orvelin-cloud"})");
    // The first window is still marked visible, so an entry left behind would have been fronted
    // and no third window made.
    ASSERT_EQ(host->made.size(), 3u);
    EXPECT_EQ(windows.windowFor("orvelin-cloud"), host->made[2]);
}

TEST_F(ChildWindows, ClosingAllClosesEveryWindowInTheTable) {
    bundledPage("orvelin-cloud");
    bundledPage("orvelin-reverb");
    open(R"({"slug": "orvelin-cloud"})");
    open(R"({"slug": "orvelin-reverb"})");
    windows.closeAll();
    // Exactly one close each. The fake never reports back through windowClosing, so closeAll has
    // to empty the table itself.
    for (const auto &window : host->made) EXPECT_EQ(window->closings, 1);
    EXPECT_EQ(windows.windowFor("orvelin-cloud"), nullptr);
    EXPECT_EQ(windows.windowFor("orvelin-reverb"), nullptr);
}

TEST_F(ChildWindows, AWindowThatCouldNotBeMadeLeavesNoEntry) {
    // Fails at the last step: the page is found, but no window comes back. open must cope with the
    // null pointer, for example by not trying to front it.
    class FailingHost final : public PluginWindowHost {
        std::optional<WindowFrame> mainScreenVisibleFrame() override { return std::nullopt; }
        std::shared_ptr<PluginWindow> createPluginWindow(const PluginWindowSetup &) override { return nullptr; }
    };
    bundledPage("orvelin-cloud");
    ChildPluginWindows failing{std::make_shared<FailingHost>(), resources, previewRoot};
    failing.open("orvelin-cloud", std::nullopt);
    EXPECT_EQ(failing.windowFor("orvelin-cloud"), nullptr);
}

}  // namespace
