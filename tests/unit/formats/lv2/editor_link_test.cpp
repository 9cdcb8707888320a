// The editor process as the UI library drives it, with stand-in programs: a
// missing one, ones that end or are killed, one that never reads, one that
// reads and never answers, and one that answers pings and sends every other
// line back, which shows what reached it. The host's thread is never held,
// a slow or stopped editor is kept, and only one that stops answering is
// stopped.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "formats/lv2/ui/editor_link.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A stand-in editor: a shell script with the socket on descriptor 3.
class StandIn {
public:
    StandIn(const std::string &name, const std::string &body)
        : path_(fs::temp_directory_path() / (name + "-" + std::to_string(getpid()))) {
        std::ofstream(path_) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(path_, fs::perms::owner_all);
    }
    ~StandIn() { fs::remove(path_); }
    std::string path() const { return path_.string(); }

private:
    fs::path path_;
};

// Answers pings as the editor does and sends every other line back as it is.
const char *const kEchoAnswering =
    R"(exec perl -e 'open(S, "+<&=", 3) or die; select(S); $| = 1; )"
    R"(while (<S>) { s/^\{"id":0,"ping":(\d+)\}$/{"id":0,"pong":$1}/; print; }')";

void pumpFor(EditorLink &link, Clock::duration span,
             const std::function<void(const EditorMessage &)> &received = [](const EditorMessage &) {}) {
    for (const Clock::time_point end = Clock::now() + span; Clock::now() < end && link.running();) {
        link.pump(received);
        usleep(5000);
    }
}

TEST(EditorLink, SaysWhyAMissingEditorCannotStart) {
    EditorLink link;
    EXPECT_FALSE(link.start("/nonexistent/orvelin-editor"));
    EXPECT_FALSE(link.running());
    EXPECT_NE(link.failure().find("/nonexistent/orvelin-editor is missing"), std::string::npos) << link.failure();
}

// An editor that does not answer is stopped once its timeout has passed,
// never before, whatever it has left unread, and the host's thread is never
// held meanwhile. The first answer is given longer: the process is starting.
TEST(EditorLink, StopsAnEditorThatDoesNotAnswerOnlyAfterItsTimeout) {
    const EditorLinkTiming timing{milliseconds(100), milliseconds(800), milliseconds(1500)};
    const struct {
        const char *what;
        const char *body;
        bool answersFirst;  // then is stopped (SIGSTOP) and answers no more
        const char *failure;
    } cases[] = {
        {"never reads", "exec sleep 60", false,
         "The editor stopped: it did not answer for 1.5 seconds and was closed."},
        {"reads, never answers", "exec cat <&3 > /dev/null", false,
         "The editor stopped: it did not answer for 1.5 seconds and was closed."},
        {"answered, then stopped", kEchoAnswering, true,
         "The editor stopped: it did not answer for 0.8 seconds and was closed."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const StandIn stuck("orvelin-stuck-editor", c.body);
        EditorLink link(timing);
        Clock::time_point quiet = Clock::now();
        ASSERT_TRUE(link.start(stuck.path())) << link.failure();
        const pid_t pid = link.pid();
        if (c.answersFirst) {
            // The first ping goes first; a line sent back after it shows the
            // answer has been read.
            link.pump([](const EditorMessage &) {});
            link.send(editorLine(1, "settings", 1));
            bool back = false;
            for (int i = 0; i < 500 && !back && link.running(); ++i) {
                link.pump([&](const EditorMessage &) { back = true; });
                usleep(10000);
            }
            ASSERT_TRUE(back);
            ASSERT_EQ(kill(pid, SIGSTOP), 0);
            // An answer sent just before counts: the unanswered ping may be
            // up to one interval older than the stop.
            quiet = Clock::now() - timing.pingInterval;
        }
        // More than any fixed bound on the queue would allow.
        const std::string line = editorLine(1, "settings", std::string(60000, 'x'));
        for (int i = 0; i < 200; ++i) link.send(line);
        link.pump([](const EditorMessage &) {});
        EXPECT_TRUE(link.running()) << link.failure();
        Clock::duration longestPump{};
        while (link.running() && Clock::now() - quiet < std::chrono::seconds(10)) {
            const Clock::time_point before = Clock::now();
            link.pump([](const EditorMessage &) {});
            longestPump = std::max(longestPump, Clock::now() - before);
            usleep(10000);
        }
        EXPECT_FALSE(link.running());
        EXPECT_GE(Clock::now() - quiet, c.answersFirst ? timing.answerTimeout : timing.startTimeout);
        EXPECT_LT(longestPump, milliseconds(500));
        EXPECT_EQ(link.failure(), c.failure);
        link.stop();
        EXPECT_NE(kill(pid, 0), 0) << "the stuck editor is still there";
    }
}

// Answers keep an editor, however long it runs; they are the link's own and
// reach no editor's handler.
TEST(EditorLink, KeepsAnEditorThatAnswers) {
    const StandIn answering("orvelin-answering-editor", kEchoAnswering);
    EditorLink link({milliseconds(50), milliseconds(1000), milliseconds(5000)});
    ASSERT_TRUE(link.start(answering.path())) << link.failure();
    std::vector<int> ids;
    pumpFor(link, std::chrono::seconds(3), [&](const EditorMessage &message) { ids.push_back(message.id); });
    EXPECT_TRUE(link.running()) << link.failure();
    EXPECT_TRUE(ids.empty());
    link.stop();
}

// Stopped for three seconds (SIGSTOP) while the host goes on sending, the
// editor comes back as the same process with every message but the readings
// that newer ones replaced, in order, and the newest reading last.
TEST(EditorLink, AStoppedEditorComesBackWithAllButStaleReadings) {
    const StandIn answering("orvelin-stopped-editor", kEchoAnswering);
    EditorLink link;
    ASSERT_TRUE(link.start(answering.path())) << link.failure();
    const pid_t pid = link.pid();
    std::vector<int> settings;
    std::vector<int> readings;
    const auto received = [&](const EditorMessage &message) {
        (message.kind == "settings" ? settings : readings).push_back(message.payload.value("n", -1));
    };
    const std::string padding(300, 'x');
    ASSERT_EQ(kill(pid, SIGSTOP), 0);
    int sentSettings = 0;
    int sentReadings = 0;
    for (const Clock::time_point end = Clock::now() + std::chrono::seconds(3); Clock::now() < end;) {
        // Readings far faster than a host's, to fill the socket while the
        // editor is stopped; settings at a user's pace.
        link.sendReading(1, editorLine(1, "meters", {{"n", sentReadings++}, {"pad", padding}}));
        if (sentReadings % 100 == 0) link.send(editorLine(1, "settings", {{"n", sentSettings++}}));
        link.pump(received);
        usleep(1000);
    }
    EXPECT_TRUE(link.running()) << link.failure();
    ASSERT_EQ(kill(pid, SIGCONT), 0);
    for (const Clock::time_point end = Clock::now() + std::chrono::seconds(5);
         Clock::now() < end && link.running() && (readings.empty() || readings.back() != sentReadings - 1);) {
        link.pump(received);
        usleep(5000);
    }
    ASSERT_TRUE(link.running()) << link.failure();
    EXPECT_EQ(link.pid(), pid);
    std::vector<int> allSettings(static_cast<size_t>(sentSettings));
    for (int n = 0; n < sentSettings; ++n) allSettings[static_cast<size_t>(n)] = n;
    EXPECT_EQ(settings, allSettings);
    ASSERT_FALSE(readings.empty());
    EXPECT_EQ(readings.back(), sentReadings - 1);
    EXPECT_TRUE(std::is_sorted(readings.begin(), readings.end()));
    EXPECT_LT(readings.size(), static_cast<size_t>(sentReadings) / 2) << "no reading was dropped";
    EXPECT_EQ(link.queued(), 0u);
    link.stop();
    EXPECT_NE(kill(pid, 0), 0);
}

// An editor that has gone is noticed by its socket at once, long before a
// ping could go unanswered, and the window can start another.
TEST(EditorLink, NoticesAnEditorThatEndedAtOnceAndCanStartAgain) {
    const struct {
        const char *what;
        const char *body;
        int signal;
        const char *failure;
    } cases[] = {
        {"exits", "exit 3", 0, "The editor stopped: it exited with status 3."},
        {"killed", "exec sleep 60", SIGKILL, "The editor stopped: it was ended by signal 9 (Killed)."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const StandIn ending("orvelin-ending-editor", c.body);
        EditorLink link;
        ASSERT_TRUE(link.start(ending.path())) << link.failure();
        const unsigned generation = link.generation();
        const Clock::time_point ended = Clock::now();
        if (c.signal != 0) kill(link.pid(), c.signal);
        while (Clock::now() - ended < std::chrono::seconds(3) && link.failure() != c.failure) {
            link.pump([](const EditorMessage &) {});
            usleep(10000);
        }
        EXPECT_FALSE(link.running());
        EXPECT_EQ(link.failure(), c.failure);
        EXPECT_LT(Clock::now() - ended, kEditorAnswerTimeout / 2);

        const StandIn echoes("orvelin-echo-editor", "exec cat <&3 >&3");
        ASSERT_TRUE(link.start(echoes.path())) << link.failure();
        EXPECT_GT(link.generation(), generation);
        link.send(editorLine(4, "settings", {{"retuneMs", 12}}));
        int heard = 0;
        for (int i = 0; i < 200 && heard == 0; ++i) {
            link.pump([&](const EditorMessage &message) { heard = message.id; });
            usleep(10000);
        }
        EXPECT_EQ(heard, 4);
        link.stop();
    }
}

}  // namespace
