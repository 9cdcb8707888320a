// Owner confirmation: no prompt and no answer where it is unavailable, and
// otherwise the two answers, on the main thread, in the page that asked.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bridge/owner_confirmation.h"
#include "tests/unit/bridge/platform_fakes.h"
#include "tests/unit/bridge/queued_main_thread.h"
#include "tests/unit/bridge/recording_services.h"

namespace {

// Runs startOwnerConfirmation against a fake authenticator whose prompts stay pending until the
// test answers them. An answer travels in two steps: the stored callback runs on a separate thread
// and queues a task on mainThread, and running that queue writes the line to the page. A prompt
// must be pending before answer is called, since answer picks it by index.
class OwnerConfirmation : public ::testing::Test {
protected:
    FakeAuthenticator authenticator;
    std::shared_ptr<QueuedMainThread> mainThread = std::make_shared<QueuedMainThread>();
    std::shared_ptr<RecordingPageTarget> page = std::make_shared<RecordingPageTarget>();
};

TEST_F(OwnerConfirmation, UnavailableMeansNoPromptAndNoAnswer) {
    authenticator.available = false;
    startOwnerConfirmation(authenticator, mainThread, page);
    EXPECT_TRUE(authenticator.reasons.empty());
    EXPECT_EQ(mainThread->queued(), 0u);
    EXPECT_TRUE(page->lines.empty());
}

TEST_F(OwnerConfirmation, EachOutcomeIsAnsweredOnTheMainThreadInThePageThatAsked) {
    const std::pair<bool, std::string_view> cases[] = {
        {true, "window.__onNativeTouchId && window.__onNativeTouchId(true,'OK')"},
        {false, "window.__onNativeTouchId && window.__onNativeTouchId(false,'Anulowano')"},
    };
    for (const auto &[confirmed, line] : cases) {
        page->lines.clear();
        // Without this the second round's callback would sit at index 1, and answer(0, ...) would
        // repeat the first round's.
        authenticator.pending.clear();
        startOwnerConfirmation(authenticator, mainThread, page);
        ASSERT_EQ(authenticator.pending.size(), 1u);
        authenticator.answer(0, confirmed);
        // answer has already joined its thread, so a line written straight from the callback would
        // be visible here.
        EXPECT_TRUE(page->lines.empty()) << "answered off the main thread";
        ASSERT_TRUE(mainThread->waitForTasks(1));
        mainThread->runQueued();
        EXPECT_EQ(page->lines, std::vector<std::string>{std::string(line)});
    }
    EXPECT_EQ(authenticator.reasons,
              std::vector<std::string>(2, "Odblokuj ORVELIN Cloud w Ableton Live"));
}

TEST_F(OwnerConfirmation, EveryMessageGetsItsOwnPromptAndAnswer) {
    auto child = std::make_shared<RecordingPageTarget>();
    startOwnerConfirmation(authenticator, mainThread, page);
    startOwnerConfirmation(authenticator, mainThread, child);
    ASSERT_EQ(authenticator.pending.size(), 2u);
    // Answered in reverse order and with different outcomes, so an answer delivered to the wrong
    // page would show.
    authenticator.answer(1, true);
    authenticator.answer(0, false);
    ASSERT_TRUE(mainThread->waitForTasks(2));
    mainThread->runQueued();
    EXPECT_EQ(child->lines, std::vector<std::string>{std::string(kOwnerConfirmedLine)});
    EXPECT_EQ(page->lines, std::vector<std::string>{std::string(kOwnerNotConfirmedLine)});
}

TEST_F(OwnerConfirmation, ThePageIsHeldUntilItsAnswerRuns) {
    std::weak_ptr<RecordingPageTarget> watched = page;
    // The move empties the fixture's own pointer, so from here the page lives only through what
    // the confirmation holds.
    startOwnerConfirmation(authenticator, mainThread, std::move(page));
    EXPECT_FALSE(watched.expired());
    authenticator.answer(0, true);
    // Drops the stored callback and whatever it holds, which leaves the queued task to keep the
    // page alive.
    authenticator.pending.clear();  // the platform is done with its prompt
    ASSERT_TRUE(mainThread->waitForTasks(1));
    ASSERT_FALSE(watched.expired());
    // Locked before the queue runs, because the finished task may release the last other owner
    // while the lines still have to be read.
    const std::shared_ptr<RecordingPageTarget> kept = watched.lock();
    mainThread->runQueued();
    EXPECT_EQ(kept->lines, std::vector<std::string>{std::string(kOwnerConfirmedLine)});
}

}  // namespace
