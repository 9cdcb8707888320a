// The exported entry for hosts without an editor: a channel and JSON text in,
// the same dispatch as the editor's, no web view to answer to.
#include <gtest/gtest.h>

#include "bridge/headless_entry.h"
#include "tests/unit/bridge/live_state.h"
#include "tests/unit/bridge/recording_services.h"

namespace {

class HeadlessEntry : public LiveStateTest {
protected:
    void TearDown() override {
        // The installed services can be a local of the test that has just ended, so the pointer is
        // cleared here, also after a test that failed halfway. Otherwise the next message would go
        // to a destroyed object.
        setHeadlessServices(nullptr);
        LiveStateTest::TearDown();
    }
};

TEST_F(HeadlessEntry, ValidMessagesReachTheEngine) {
    EXPECT_EQ(OrvelinVarovPostPageMessage("dspParam", R"({"rootKey": 2, "hpfHz": 5})"), kPageMessageDispatched);
    EXPECT_EQ(OrvelinVarovPostPageMessage("dspRack", R"([{"name": "Reverb", "amount": 0.4}])"),
              kPageMessageDispatched);

    EXPECT_EQ(gDsp.rootKey.load(), 2);
    // The message asks for 5 and the engine holds 20: the value is raised to its lower limit on
    // the way in, just as for a message from the editor.
    EXPECT_EQ(gDsp.hpfHz.load(), 20.0f);
    EXPECT_EQ(gRackSlots[0].kind.load(), static_cast<int32_t>(RackKind::Reverb));
    EXPECT_EQ(gRackSlots[0].amount.load(), 0.4f);
    EXPECT_EQ(gRackCount.load(), 1);
}

TEST_F(HeadlessEntry, MissingArgumentsAndMalformedJsonAreRefusedAndChangeNothing) {
    EXPECT_EQ(OrvelinVarovPostPageMessage(nullptr, R"({"rootKey": 2})"), kPageMessageMissingArgument);
    EXPECT_EQ(OrvelinVarovPostPageMessage("dspParam", nullptr), kPageMessageMissingArgument);
    EXPECT_EQ(OrvelinVarovPostPageMessage(nullptr, nullptr), kPageMessageMissingArgument);
    // Empty text, an unclosed dictionary, a trailing comma, text that is not JSON and an unclosed
    // list. Both channels refuse them alike, and the state must match the snapshot from before the
    // test.
    for (const char *text : {"", "{\"rootKey\": 2", "{\"rootKey\": 2,}", "rootKey=2", "[{\"name\": \"Mix\"}"}) {
        EXPECT_EQ(OrvelinVarovPostPageMessage("dspParam", text), kPageMessageMalformedJson) << text;
        EXPECT_EQ(OrvelinVarovPostPageMessage("dspRack", text), kPageMessageMalformedJson) << text;
    }
    EXPECT_EQ(LiveState::capture(), stateBefore());
}

TEST_F(HeadlessEntry, DroppedMessagesStillCountAsDispatched) {
    // The result says that the JSON was readable and was passed on, not that anything acted on it.
    // A wrongly cased channel, a list for `dspParam` and a request with no services installed all
    // count as dispatched.
    EXPECT_EQ(OrvelinVarovPostPageMessage("dspparam", R"({"rootKey": 2})"), kPageMessageDispatched);
    EXPECT_EQ(OrvelinVarovPostPageMessage("dspParam", R"([{"rootKey": 2}])"), kPageMessageDispatched);
    EXPECT_EQ(OrvelinVarovPostPageMessage("nativeHttp", R"({"id": "1", "url": "http://127.0.0.1/"})"),
              kPageMessageDispatched);
    EXPECT_EQ(LiveState::capture(), stateBefore());
}

TEST_F(HeadlessEntry, InstalledServicesGetTheMessagesWithNoWebViewToAnswer) {
    RecordingServices services;
    setHeadlessServices(&services);
    EXPECT_EQ(&headlessServices(), &services);

    EXPECT_EQ(OrvelinVarovPostPageMessage("nativeHttp", R"({"id": "7"})"), kPageMessageDispatched);
    ASSERT_EQ(services.calls.size(), 1u);
    EXPECT_EQ(services.calls[0].service, "nativeHttp");
    EXPECT_EQ(services.calls[0].body.stringField("id"), "7");
    EXPECT_EQ(services.calls[0].reply, nullptr);

    // After uninstalling, a further message is still dispatched but no longer reaches the
    // recorder, whose count stays at one.
    setHeadlessServices(nullptr);
    EXPECT_EQ(OrvelinVarovPostPageMessage("nativeHttp", R"({"id": "8"})"), kPageMessageDispatched);
    EXPECT_EQ(services.calls.size(), 1u);
}

}  // namespace
