// The editor's page services as a whole: each channel, through the
// dispatcher, reaches its piece and answers in the page that asked; missing
// platform parts leave their channel silent.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bridge/dispatcher.h"
#include "bridge/native_services.h"
#include "bridge/page_value_json.h"
#include "tests/unit/bridge/loopback_servers.h"
#include "tests/unit/bridge/platform_fakes.h"
#include "tests/unit/bridge/queued_main_thread.h"
#include "tests/unit/bridge/recording_services.h"
#include "tests/unit/bridge/scratch_folders.h"

namespace fs = std::filesystem;

namespace {

// Wires a NativeServices to recording fakes and sends messages through dispatchPageMessage, so a
// test covers the whole route from channel name to platform part. HTTP and owner answers come back
// as tasks on mainThread: the test waits for the task, runs the queue itself, and only then reads
// the lines a page received. Two page targets, editor and child, tell an answer in the asking page
// apart from one sent to the editor.
class Services : public ScratchFolders {
protected:
    std::shared_ptr<QueuedMainThread> mainThread = std::make_shared<QueuedMainThread>();
    std::shared_ptr<RecordingDragStarter> drags = std::make_shared<RecordingDragStarter>();
    std::shared_ptr<FakeWindowHost> windows = std::make_shared<FakeWindowHost>();
    std::shared_ptr<FakeAuthenticator> owner = std::make_shared<FakeAuthenticator>();
    std::shared_ptr<RecordingPageTarget> editor = std::make_shared<RecordingPageTarget>();
    std::shared_ptr<RecordingPageTarget> child = std::make_shared<RecordingPageTarget>();
    // Declared last because its initializer uses the fakes above and members are initialized in
    // declaration order; placed higher, it would read pointers not yet set.
    NativeServices services{NativePlatform{mainThread, drags, windows, owner, root / "Resources", {}}};

    // source is null where the test does not care who asked. value() throws on text that is not
    // JSON, so a mistyped literal fails the test.
    void post(const std::string &name, const std::string &json, std::shared_ptr<PageTarget> source = nullptr) {
        dispatchPageMessage(name, parsePageJson(json).value(), std::move(source), editor, services, processWideSettings());
    }
};

TEST_F(Services, HttpAnswersGoToThePageThatAsked) {
    LoopbackHttpServer server;
    post("nativeHttp", R"({"id": "c1", "url": ")" + server.url("/echo") + R"("})", child);
    ASSERT_TRUE(mainThread->waitForTasks(1));
    mainThread->runQueued();
    // The request's id, c1, comes back as the first argument, so the page can match the answer to
    // its request.
    EXPECT_EQ(child->lines, std::vector<std::string>{"window.__onNativeHttp && window.__onNativeHttp('c1', "
                                                     R"({"ok":true,"status":200,"text":"echo"});)"});
    EXPECT_TRUE(editor->lines.empty());
}

TEST_F(Services, OwnerConfirmationAnswersInThePageThatAsked) {
    post("touchId", "null", child);
    ASSERT_EQ(owner->reasons.size(), 1u);
    owner->answer(0, true);
    ASSERT_TRUE(mainThread->waitForTasks(1));
    mainThread->runQueued();
    EXPECT_EQ(child->lines, std::vector<std::string>{std::string(kOwnerConfirmedLine)});
}

TEST_F(Services, CacheDragAndWindowChannelsReachTheirPieces) {
    // Cached first because the drag below sends only a name, with no data of its own.
    post("cacheSample", R"({"name": "a.wav", "base64": "aGVsbG8="})");
    post("nativeDrag", R"({"name": "a.wav"})", child);
    ASSERT_EQ(drags->calls.size(), 1u);
    EXPECT_EQ(drags->calls[0].label, "a.wav");
    EXPECT_EQ(drags->calls[0].source, child);

    fs::create_directories(root / "Resources/plugins/orvelin-cloud");
    // The temporary stream closes at the end of this statement, so the page is complete on disk
    // before openPlugin looks for it.
    std::ofstream(root / "Resources/plugins/orvelin-cloud/index.html") << "<p>cloud</p>";
    post("openPlugin", R"({"slug": "orvelin-cloud"})");
    ASSERT_EQ(windows->made.size(), 1u);
    EXPECT_EQ(services.childPluginWindows().windowFor("orvelin-cloud"), windows->made[0]);
}

TEST_F(Services, WithoutPlatformPartsTheirChannelsDoNothing) {
    NativeServices bare{NativePlatform{}};
    for (const auto &[name, json] : std::initializer_list<std::pair<const char *, const char *>>{
             {"touchId", "null"},
             {"nativeDrag", R"({"name": "a.wav", "base64": "aGVsbG8="})"},
             {"openPlugin", R"({"slug": "orvelin-cloud"})"},
             {"nativeHttp", R"({"id": "x", "url": "http://127.0.0.1:1/"})"},
         }) {
        dispatchPageMessage(name, parsePageJson(json).value(), child, editor, bare, processWideSettings());
    }
    EXPECT_TRUE(child->lines.empty());
    // The drag message above does carry sample data, so this also checks that no file was left
    // behind for a drag that could not start.
    EXPECT_TRUE(allFiles().empty());
}

}  // namespace
