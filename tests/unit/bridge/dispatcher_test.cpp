// Routing of page messages: channel names, the body kind each channel
// requires, and which web view gets the answers.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bridge/dispatcher.h"
#include "tests/unit/bridge/live_state.h"
#include "tests/unit/bridge/recording_services.h"

namespace {

// The messages go to a settings block and rack of the test's own.
class Dispatch : public PageMessageTest {
protected:
    // Reads the fixture's own block, `live`, and not the process-wide one. Comparing it with
    // `stateBefore()` therefore shows whether a message posted through `post` changed any captured
    // setting or rack slot.
    LiveState stateNow() { return LiveState::capture(live.view()); }
    const LiveState &stateBefore() const { return before; }

    OwnedLiveBlock live;
    LiveBlockSettings destination{live.view()};
    // Must stay below `live`: members are initialised in declaration order, and this snapshot has
    // to be taken from a block that already exists and that no message has touched yet.
    const LiveState before = LiveState::capture(live.view());
    RecordingServices services;
    std::shared_ptr<RecordingPageTarget> editor = std::make_shared<RecordingPageTarget>();
    std::shared_ptr<RecordingPageTarget> child = std::make_shared<RecordingPageTarget>();

    // Leaving out `source` passes a null web view, which is how a test asks for the fallback to
    // `editor`. Settings and rack messages end in `destination`, so they stay inside this fixture.
    void post(const std::string &name, const PageValue &body, std::shared_ptr<PageTarget> source = nullptr) {
        dispatchPageMessage(name, body, std::move(source), editor, services, destination);
    }
};

TEST_F(Dispatch, ServiceChannelsReachTheirServiceWithTheBody) {
    const PageValue body = json(R"({"slug": "x", "url": "http://127.0.0.1/"})");
    // Each channel name doubles as the service name the recorder stores, so one loop covers all
    // four. Clearing the calls first makes `calls[0]` belong to the current channel.
    for (const char *channel : {"cacheSample", "nativeDrag", "openPlugin", "nativeHttp"}) {
        services.calls.clear();
        post(channel, body);
        ASSERT_EQ(services.calls.size(), 1u) << channel;
        EXPECT_EQ(services.calls[0].service, channel);
        EXPECT_EQ(services.calls[0].body, body) << channel;
    }
    EXPECT_EQ(stateNow(), stateBefore());
}

TEST_F(Dispatch, TouchIdStartsWhateverItsBody) {
    // Null, dictionary, list, string and number are all accepted here, while the other channels
    // drop a body of the wrong kind.
    for (const char *body : {"null", "{}", "[1]", "\"go\"", "0"}) {
        services.calls.clear();
        post("touchId", json(body));
        ASSERT_EQ(services.calls.size(), 1u) << body;
        EXPECT_EQ(services.calls[0].service, "touchId");
    }
}

TEST_F(Dispatch, SettingsAndRackChannelsReachTheEngine) {
    // Taken before the posts, so the later comparison proves that the messages moved only the
    // fixture's block and left the process-wide one as it was.
    const LiveState processWide = LiveState::capture();
    post("dspParam", json(R"({"rootKey": 7})"));
    post("dspRack", json(R"([{"name": "Mix"}])"));

    EXPECT_EQ(live.dsp.rootKey.load(), 7);
    EXPECT_EQ(live.rackSlots[0].kind.load(), static_cast<int32_t>(RackKind::Mix));
    EXPECT_EQ(live.rackCount.load(), 1);
    EXPECT_EQ(LiveState::capture(), processWide) << "another block took the messages";
    EXPECT_TRUE(services.calls.empty());
}

// A destination of its own (an LV2 editor's host) gets the settings and rack
// messages, whole and of the right kind, and no block in the process moves.
TEST_F(Dispatch, SettingsAndRackGoToTheEditorsDestination) {
    const LiveState processWide = LiveState::capture();
    // Keeps whole bodies in arrival order, apart for settings and rack, so the test sees both what
    // was forwarded and how often.
    struct Recorder final : SettingsDestination {
        std::vector<PageValue> settingsBodies, rackBodies;
        void settings(const PageValue &body) override { settingsBodies.push_back(body); }
        void rack(const PageValue &body) override { rackBodies.push_back(body); }
    } editorsHost;
    const PageValue settings = json(R"({"rootKey": 7, "bypass": true})");
    const PageValue rack = json(R"([{"name": "Mix"}])");
    // The last two pairs carry the wrong kind, a list for `dspParam` and a dictionary for
    // `dspRack`. They must be dropped before the destination is called, so each recorder list ends
    // with exactly one body.
    for (const auto &[channel, body] : {std::pair{"dspParam", settings}, std::pair{"dspRack", rack},
                                        std::pair{"dspParam", json("[1]")}, std::pair{"dspRack", json("{}")}}) {
        dispatchPageMessage(channel, body, nullptr, editor, services, editorsHost);
    }
    EXPECT_EQ(editorsHost.settingsBodies, std::vector<PageValue>{settings});
    EXPECT_EQ(editorsHost.rackBodies, std::vector<PageValue>{rack});
    EXPECT_EQ(stateNow(), stateBefore());
    EXPECT_EQ(LiveState::capture(), processWide);
}

struct DroppedCase {
    const char *channel;
    const char *body;
};

TEST_F(Dispatch, MessagesWithABodyOfTheWrongKindAreDropped) {
    // Rack messages need a list, and the other channels here need a dictionary. The first case
    // shows that a dictionary with the key "0" does not pass for a list, and the third that a list
    // around a valid dictionary is not unwrapped.
    const DroppedCase cases[] = {
        {"dspRack", R"({"0": {"name": "Mix"}})"},
        {"dspRack", "null"},
        {"dspParam", R"([{"rootKey": 7}])"},
        {"dspParam", "7"},
        {"nativeHttp", R"([{"id": "1", "url": "http://127.0.0.1/"}])"},
        {"nativeHttp", "\"http://127.0.0.1/\""},
        {"cacheSample", "[]"},
        {"nativeDrag", "null"},
        {"openPlugin", "true"},
    };
    for (const DroppedCase &c : cases) {
        // Posting from `child` gives a mistaken answer two places to turn up, the source and the
        // editor. Both must still have no lines after the loop.
        post(c.channel, json(c.body), child);
        EXPECT_TRUE(services.calls.empty()) << c.channel << " " << c.body;
        EXPECT_EQ(stateNow(), stateBefore()) << c.channel << " " << c.body;
    }
    EXPECT_TRUE(editor->lines.empty());
    EXPECT_TRUE(child->lines.empty());
}

TEST_F(Dispatch, NamesMatchOnlyExactlyAndInTheirLetterCase) {
    const PageValue settings = json(R"({"rootKey": 7})");
    // The body is a valid settings dictionary, so only the name can cause the drop. The names
    // cover other letter case, a space before or after, an extra letter, the empty name and an
    // unknown one.
    for (const char *name : {"dspparam", "DspParam", "DSPPARAM", "dspParam ", " dspParam", "dspParams", "",
                             "touchid", "nativehttp", "NativeHttp", "openplugin", "unknown"}) {
        post(name, settings);
        EXPECT_TRUE(services.calls.empty()) << '"' << name << '"';
        EXPECT_EQ(stateNow(), stateBefore()) << '"' << name << '"';
    }
}

TEST_F(Dispatch, AnswersGoToTheSourceWhenPresentElseToTheEditor) {
    const PageValue body = json(R"({"id": "1"})");

    // The four posts alternate between a given source and none, first for `nativeHttp` and then
    // for `touchId`. Calls 0 and 2 must therefore reply to `child`, and calls 1 and 3 to `editor`.
    post("nativeHttp", body, child);
    post("nativeHttp", body);
    post("touchId", PageValue(), child);
    post("touchId", PageValue());

    ASSERT_EQ(services.calls.size(), 4u);
    EXPECT_EQ(services.calls[0].reply, child);
    EXPECT_EQ(services.calls[1].reply, editor);
    EXPECT_EQ(services.calls[2].reply, child);
    EXPECT_EQ(services.calls[3].reply, editor);
}

TEST_F(Dispatch, WithNeitherWebViewTheServiceGetsNoReplyTarget) {
    // A missing reply target is no reason to drop the message: the service still runs and has to
    // cope with a null target.
    dispatchPageMessage("nativeHttp", json("{}"), nullptr, nullptr, services, destination);
    ASSERT_EQ(services.calls.size(), 1u);
    EXPECT_EQ(services.calls[0].reply, nullptr);
}

// Overrides just the one method the test calls; the rest comes from `BridgeServices`, whose other
// methods therefore need no override.
class ThrowingServices final : public BridgeServices {
public:
    void nativeHttp(const PageValue &, std::shared_ptr<PageTarget>) override { throw std::runtime_error("down"); }
};

TEST_F(Dispatch, AFailingServiceDoesNotEscapeTheDispatcher) {
    ThrowingServices throwing;
    EXPECT_NO_THROW(dispatchPageMessage("nativeHttp", json("{}"), child, editor, throwing, processWideSettings()));
}

}  // namespace
