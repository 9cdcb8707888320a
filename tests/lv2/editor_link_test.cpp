// The editor process as the UI library drives it, with stand-in programs: a
// missing one and one that never reads. The host's thread is never held:
// what the process does not take is kept up to a bound, then the process is
// taken as stuck and stopped.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "lv2/editor_link.h"

namespace {

namespace fs = std::filesystem;

fs::path script(const std::string &name, const std::string &body) {
    const fs::path path = fs::temp_directory_path() / (name + "-" + std::to_string(getpid()));
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

TEST(EditorLink, SaysWhyAMissingEditorCannotStart) {
    // The link is one object for the whole process, so the tests that start an editor stop it
    // before they end.
    EditorLink &link = EditorLink::shared();
    EXPECT_FALSE(link.start("/nonexistent/orvelin-editor"));
    EXPECT_FALSE(link.running());
    EXPECT_NE(link.failure().find("/nonexistent/orvelin-editor is missing"), std::string::npos) << link.failure();
}

TEST(EditorLink, StopsAnEditorThatStopsReadingWithoutWaitingForIt) {
    // exec puts sleep in the shell's own process, so no child of the shell can outlive a kill.
    const fs::path stuck = script("orvelin-stuck-editor", "exec sleep 60");
    EditorLink &link = EditorLink::shared();
    ASSERT_TRUE(link.start(stuck.string())) << link.failure();
    // Taken while the editor runs, for the check after the link has given it up.
    const pid_t pid = link.pid();
    // 400 lines of 60000 characters come to some 24 MB, far more than an unread pipe or socket
    // takes.
    const std::string line = editorLine(1, "settings", std::string(60000, 'x'));
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < 400 && link.running(); ++i) {
        link.send(line);
        link.pump([](const EditorMessage &) {});
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_FALSE(link.running());
    EXPECT_NE(link.failure().find("stopped responding"), std::string::npos) << link.failure();
    link.stop();
    // Signal 0 only asks whether the process exists. An ended child that nobody has waited for
    // still counts, so this also needs the link to have reaped it.
    EXPECT_NE(kill(pid, 0), 0) << "the stuck editor is still there";
    fs::remove(stuck);
}

TEST(EditorLink, NoticesAnEditorThatEndedAndCanStartAgain) {
    const fs::path quits = script("orvelin-quitting-editor", "exit 3");
    EditorLink &link = EditorLink::shared();
    ASSERT_TRUE(link.start(quits.string())) << link.failure();
    const unsigned generation = link.generation();
    for (int i = 0; i < 200 && link.running(); ++i) {
        link.pump([](const EditorMessage &) {});
        usleep(10000);
    }
    EXPECT_FALSE(link.running());
    // The link may stop running before the exit status is known, so up to one more second (100
    // times 10 ms) is given for the reason.
    for (int i = 0; i < 100 && link.failure().find("status 3") == std::string::npos; ++i) {
        link.pump([](const EditorMessage &) {});
        usleep(10000);
    }
    EXPECT_NE(link.failure().find("The editor stopped: it exited with status 3"), std::string::npos)
        << link.failure();
    const fs::path echoes = script("orvelin-echo-editor", "exec cat <&3 >&3");
    ASSERT_TRUE(link.start(echoes.string())) << link.failure();
    EXPECT_GT(link.generation(), generation);
    link.send(editorLine(4, "settings", {{"retuneMs", 12}}));
    int heard = 0;
    for (int i = 0; i < 200 && heard == 0; ++i) {
        // 0 stands for nothing heard yet, which works because the message sent has the id 4.
        link.pump([&](const EditorMessage &message) { heard = message.id; });
        usleep(10000);
    }
    EXPECT_EQ(heard, 4);
    link.stop();
    fs::remove(quits);
    fs::remove(echoes);
}

}  // namespace
