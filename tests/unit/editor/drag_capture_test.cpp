// The page script's drag-out capture in a real WebKit page: which blobs it
// keeps, which items it wires, the press-and-move gesture, and what it posts
// on "nativeDrag" for the DownloadURL an item's own dragstart handler gives.
// The gestures are synthetic DOM mouse events dispatched in the page; the
// native side is replaced by a recorder of the channel.
#include <ostream>
#include <string>

#include "bridge/page_value_json.h"
#include "editor/web_view_config.h"
#include "tests/unit/editor/editor_fixture.h"

namespace {

// Helpers the fixture pages share:
//   blobUrl(text)        an object URL of a blob holding `text`
//   item(id, value, cls) a draggable item whose dragstart handler gives the
//                        DownloadURL `value`, or each of an array of values
//                        in turn (null: sets only text/plain)
//   press(el, button)    a press at (100, 100) in the viewport
//   moveBy(dx, dy)       a pointer move to (100 + dx, 100 + dy)
//   release()            the button's release
constexpr const char *kHelpers = R"(<script>
window.blobUrl = function (text) { return URL.createObjectURL(new Blob([text], {type: 'application/octet-stream'})); };
window.item = function (id, value, cls) {
  var el = document.createElement('div');
  el.id = id;
  el.textContent = id;
  if (cls) el.className = cls;
  el.setAttribute('draggable', 'true');
  el.addEventListener('dragstart', function (e) {
    if (value === null) { e.dataTransfer.setData('text/plain', 'not a file'); return; }
    (Array.isArray(value) ? value : [value]).forEach(function (v) { e.dataTransfer.setData('DownloadURL', v); });
  });
  document.body.appendChild(el);
  return el;
};
function mouse(type, target, x, y, button) {
  target.dispatchEvent(new MouseEvent(type, {bubbles: true, cancelable: true, clientX: x, clientY: y,
                                             button: button || 0, buttons: 1, view: window}));
}
window.press = function (el, button) { mouse('mousedown', el, 100, 100, button); };
window.moveBy = function (dx, dy) { mouse('mousemove', document.body, 100 + dx, 100 + dy); };
window.release = function () { mouse('mouseup', document.body, 100, 100); };
</script>)";

// Base64 of "RIFF".
constexpr const char *kRiffBase64 = "UklGRg==";

class DragCaptureTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        // The editor's own channels go, so nothing reaches the native side;
        // "nativeDrag" comes back as the test's recorder alone.
        removeMessageChannels(contentManager());
        drags = std::make_unique<MessageRecorder>(contentManager(), "nativeDrag", true);
    }
    void TearDown() override {
        drags.reset();
        EditorTest::TearDown();
    }

    // A page whose script has run: `setup` runs after the helpers, in the
    // body's own script, so the page creates its items before the scan.
    bool loadPage(const std::string &setup = "") {
        return loadFixture(webView, fixturePage("Drag", "<script>" + setup + "</script>", kHelpers));
    }
    bool run(const std::string &script) { return evaluate(webView, script + "; 0").has_value(); }

    // One message or none: waits for the first, then as long again for more.
    const std::vector<std::string> &settle(bool expectOne) {
        if (expectOne) waitUntil([&] { return !drags->messages().empty(); }, 3.0);
        runFor(0.3);
        return drags->messages();
    }

    std::unique_ptr<MessageRecorder> drags;
};

// A posted message as "kind|name|base64", or what was wrong with it.
std::string fieldsOf(const std::string &json) {
    const std::optional<PageValue> value = parsePageJson(json);
    const PageValue::Dictionary *members = value ? value->asDictionary() : nullptr;
    if (members == nullptr || members->size() != 3) return "not three fields: " + json;
    std::string fields;
    for (const char *key : {"kind", "name", "base64"}) {
        const std::optional<std::string_view> text = value->stringField(key);
        if (!text) return std::string("no text ") + key + ": " + json;
        fields += (fields.empty() ? "" : "|") + std::string(*text);
    }
    return fields;
}

std::string fields(const std::string &kind, const std::string &name, const std::string &base64) {
    return kind + "|" + name + "|" + base64;
}

// The gesture on a wired item: what presses, moves and releases start a drag.
struct GestureCase {
    const char *what;
    const char *gesture;  // script, with the item as `el`
    bool drags;
};

void PrintTo(const GestureCase &c, std::ostream *out) { *out << '"' << c.what << '"'; }

class DragGestureTest : public DragCaptureTest, public testing::WithParamInterface<GestureCase> {};

TEST_P(DragGestureTest, StartsOnceAtFivePixelsFromThePress) {
    ASSERT_TRUE(loadPage("item('sample', 'audio/wav:Loop.wav:' + blobUrl('RIFF'));"));
    ASSERT_TRUE(run(std::string("var el = document.getElementById('sample'); ") + GetParam().gesture));
    const std::vector<std::string> &sent = settle(GetParam().drags);
    if (!GetParam().drags) {
        EXPECT_TRUE(sent.empty()) << sent.front();
        return;
    }
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(fieldsOf(sent[0]), fields("sample", "Loop.wav", kRiffBase64));
}

INSTANTIATE_TEST_SUITE_P(
    Gestures, DragGestureTest,
    testing::Values(
        GestureCase{"fourPixelsThenRelease", "press(el); moveBy(4, 0); release();", false},
        GestureCase{"justUnderFiveDiagonally", "press(el); moveBy(3, 3.9); release();", false},
        GestureCase{"fivePixelsAsThreeAndFour", "press(el); moveBy(3, 4);", true},
        GestureCase{"fivePixelsLeftward", "press(el); moveBy(-5, 0);", true},
        GestureCase{"smallStepsAddUpFromThePress", "press(el); moveBy(2, 0); moveBy(4, 0); moveBy(5, 0);", true},
        GestureCase{"onceHoweverFarItGoes", "press(el); moveBy(5, 0); moveBy(40, 0); moveBy(200, 90); release();", true},
        GestureCase{"releaseEndsTheGesture", "press(el); moveBy(1, 0); release(); moveBy(30, 0);", false},
        GestureCase{"secondaryButton", "press(el, 2); moveBy(30, 0);", false},
        GestureCase{"middleButton", "press(el, 1); moveBy(30, 0);", false},
        GestureCase{"moveWithoutPress", "moveBy(30, 0);", false}),
    [](const testing::TestParamInfo<GestureCase> &testCase) { return std::string(testCase.param.what); });

TEST_F(DragCaptureTest, EachPressIsAGestureOfItsOwn) {
    ASSERT_TRUE(loadPage("item('sample', 'audio/wav:Loop.wav:' + blobUrl('RIFF'));"));
    ASSERT_TRUE(run("var el = document.getElementById('sample'); press(el); moveBy(6, 0); release(); "
                    "press(el); moveBy(0, 6); release();"));
    waitUntil([&] { return drags->messages().size() >= 2; }, 3.0);
    runFor(0.3);
    EXPECT_EQ(drags->messages().size(), 2u);
}

// What the item's DownloadURL makes of the message: split at its first two
// colons only, MIDI by type or by name, and nothing for a malformed value or a
// URL the page did not make through the object-URL factory.
struct DescriptionCase {
    const char *what;
    const char *value;  // script for the DownloadURL; `url` is a captured object URL of "RIFF"
    const char *kind;   // null: nothing is sent
    const char *name;
};

void PrintTo(const DescriptionCase &c, std::ostream *out) { *out << '"' << c.what << '"'; }

class DragDescriptionTest : public DragCaptureTest, public testing::WithParamInterface<DescriptionCase> {};

TEST_P(DragDescriptionTest, PostsTheNameKindAndContentTheItemDescribes) {
    ASSERT_TRUE(loadPage(std::string("var url = blobUrl('RIFF'); item('it', ") + GetParam().value + ");"));
    ASSERT_TRUE(run("press(document.getElementById('it')); moveBy(0, 8); release();"));
    const std::vector<std::string> &sent = settle(GetParam().kind != nullptr);
    if (GetParam().kind == nullptr) {
        EXPECT_TRUE(sent.empty()) << sent.front();
        return;
    }
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(fieldsOf(sent[0]), fields(GetParam().kind, GetParam().name, kRiffBase64));
}

INSTANTIATE_TEST_SUITE_P(
    Values, DragDescriptionTest,
    testing::Values(
        // The URL keeps its own colons ("blob:file..."): content is found by all of it.
        DescriptionCase{"plainSample", "'audio/wav:Loop 1.wav:' + url", "sample", "Loop 1.wav"},
        DescriptionCase{"emptyName", "'audio/wav::' + url", "sample", ""},
        DescriptionCase{"midiType", "'audio/midi:Hook.wav:' + url", "midi", "Hook.wav"},
        DescriptionCase{"midiTypeAnyCase", "'Audio/X-MIDI:Hook:' + url", "midi", "Hook"},
        DescriptionCase{"midNameUpperCase", "'application/octet-stream:Beat.MID:' + url", "midi", "Beat.MID"},
        DescriptionCase{"midiName", "'application/octet-stream:Beat.Midi:' + url", "midi", "Beat.Midi"},
        DescriptionCase{"midInsideTheName", "'audio/wav:beat.mid.wav:' + url", "sample", "beat.mid.wav"},
        DescriptionCase{"midWithoutDot", "'audio/wav:pyramid:' + url", "sample", "pyramid"},
        DescriptionCase{"lastSetDataWins", "['audio/wav:Early.wav:' + url, 'audio/wav:Late.wav:' + url]", "sample",
                        "Late.wav"},
        DescriptionCase{"aMissingValueCountsAsEmpty", "['audio/wav:Early.wav:' + url, undefined]", nullptr, nullptr},
        DescriptionCase{"revokedUrlIsStillKept", "(URL.revokeObjectURL(url), 'audio/wav:Gone.wav:' + url)", "sample",
                        "Gone.wav"},
        // A colon in the name moves the split: the rest is not a captured URL.
        DescriptionCase{"colonInTheName", "'audio/wav:My: Take.wav:' + url", nullptr, nullptr},
        DescriptionCase{"noColon", "'audio/wav'", nullptr, nullptr},
        DescriptionCase{"oneColon", "'audio/wav:Loop.wav'", nullptr, nullptr},
        DescriptionCase{"emptyValue", "''", nullptr, nullptr},
        DescriptionCase{"otherTypesOnly", "null", nullptr, nullptr},
        DescriptionCase{"urlNotFromTheFactory", "'audio/wav:Loop.wav:https://example.invalid/loop.wav'", nullptr, nullptr}),
    [](const testing::TestParamInfo<DescriptionCase> &testCase) { return std::string(testCase.param.what); });

// Items the capture must leave to the page, and items it must wire.
struct WiringCase {
    const char *what;
    const char *setup;  // makes the element with id `it`, before or after the first scan
    bool wired;
};

void PrintTo(const WiringCase &c, std::ostream *out) { *out << '"' << c.what << '"'; }

class DragWiringTest : public DragCaptureTest, public testing::WithParamInterface<WiringCase> {};

TEST_P(DragWiringTest, WiresDraggableItemsAndLeavesRowsAndCardsToThePage) {
    ASSERT_TRUE(loadPage("var url = blobUrl('RIFF');"));
    ASSERT_TRUE(run(GetParam().setup));
    // The scan runs off the page's own change notification.
    runFor(0.1);
    const char *attribute = GetParam().wired ? "false" : "true";
    EXPECT_TRUE(waitUntil([&] { return evaluateText(webView, "document.getElementById('it').getAttribute('draggable')") == attribute; }, 1.0))
        << evaluateText(webView, "document.getElementById('it').getAttribute('draggable')");
    EXPECT_EQ(evaluateTrue(webView, "document.getElementById('it').__ovWired === true"), GetParam().wired);
    ASSERT_TRUE(run("press(document.getElementById('it')); moveBy(20, 0); release();"));
    const std::vector<std::string> &sent = settle(GetParam().wired);
    EXPECT_EQ(sent.size(), GetParam().wired ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Items, DragWiringTest,
    testing::Values(
        WiringCase{"addedAfterStartUp", "item('it', 'audio/wav:A.wav:' + url)", true},
        WiringCase{"madeDraggableLater",
                   "var el = item('it', 'audio/wav:A.wav:' + url); el.removeAttribute('draggable'); "
                   "setTimeout(function () { el.setAttribute('draggable', 'true'); }, 50)",
                   true},
        WiringCase{"row", "item('it', 'audio/wav:A.wav:' + url, 'row')", false},
        WiringCase{"card", "item('it', 'audio/wav:A.wav:' + url, 'vst-card selected')", false}),
    [](const testing::TestParamInfo<WiringCase> &testCase) { return std::string(testCase.param.what); });

TEST_F(DragCaptureTest, ItemsInThePageAtStartUpAreWiredOnce) {
    ASSERT_TRUE(loadPage("item('first', 'audio/wav:A.wav:' + blobUrl('RIFF'));"));
    EXPECT_EQ(evaluateText(webView, "document.getElementById('first').getAttribute('draggable')"), "false");
    // Another scan (set off by any change) must not add a second listener.
    ASSERT_TRUE(run("document.body.appendChild(document.createElement('p'))"));
    runFor(0.1);
    ASSERT_TRUE(run("press(document.getElementById('first')); moveBy(9, 0); release();"));
    EXPECT_EQ(settle(true).size(), 1u);
}

// Which blobs the replaced object-URL factory keeps: more than 0 and fewer
// than 25 MiB bytes. The URL comes back as the built-in factory made it.
struct SizeCase {
    const char *what;
    double bytes;
    bool captured;
};

void PrintTo(const SizeCase &c, std::ostream *out) { *out << '"' << c.what << '"'; }

class BlobCaptureTest : public DragCaptureTest, public testing::WithParamInterface<SizeCase> {};

TEST_P(BlobCaptureTest, KeepsBlobsUnderTheLimit) {
    ASSERT_TRUE(loadPage());
    const std::string make = "window.url = URL.createObjectURL(new Blob([new Uint8Array(" +
                             std::to_string(static_cast<long long>(GetParam().bytes)) +
                             ")])); item('it', 'audio/wav:Big.wav:' + url);";
    ASSERT_TRUE(run(make));
    EXPECT_TRUE(evaluateTrue(webView, "/^blob:/.test(url)")) << evaluateText(webView, "url");
    EXPECT_TRUE(waitUntil([&] { return evaluateText(webView, "document.getElementById('it').getAttribute('draggable')") == "false"; }, 1.0));
    ASSERT_TRUE(run("press(document.getElementById('it')); moveBy(0, 5); release();"));
    if (GetParam().captured) waitUntil([&] { return !drags->messages().empty(); }, 20.0);
    runFor(0.3);
    ASSERT_EQ(drags->messages().size(), GetParam().captured ? 1u : 0u);
    if (GetParam().captured) {
        // Zero bytes in Base64: four characters for every three bytes, "A"
        // for each six zero bits, "=" to pad the last group.
        const std::optional<PageValue> sent = parsePageJson(drags->messages()[0]);
        ASSERT_TRUE(sent);
        const std::optional<std::string_view> base64 = sent->stringField("base64");
        ASSERT_TRUE(base64);
        const size_t bytes = static_cast<size_t>(GetParam().bytes);
        EXPECT_EQ(base64->size(), (bytes + 2) / 3 * 4);
        EXPECT_EQ(base64->substr(0, 2), "AA");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, BlobCaptureTest,
    testing::Values(SizeCase{"empty", 0, false}, SizeCase{"oneByte", 1, true},
                    SizeCase{"oneByteUnderTheLimit", 26214399, true}, SizeCase{"atTheLimit", 26214400, false}),
    [](const testing::TestParamInfo<SizeCase> &testCase) { return std::string(testCase.param.what); });

TEST_F(DragCaptureTest, ObjectsOtherThanBlobsGetTheirUrlUncaptured) {
    ASSERT_TRUE(loadPage());
    if (!evaluateTrue(webView, "typeof MediaSource === 'function'")) GTEST_SKIP() << "no media sources in this WebKit";
    ASSERT_TRUE(run("window.url = URL.createObjectURL(new MediaSource()); item('it', 'audio/wav:Media.wav:' + url);"));
    EXPECT_TRUE(evaluateTrue(webView, "/^blob:/.test(url)")) << evaluateText(webView, "url");
    runFor(0.1);
    ASSERT_TRUE(run("press(document.getElementById('it')); moveBy(0, 5); release();"));
    EXPECT_TRUE(settle(false).empty());
}

TEST_F(DragCaptureTest, WithoutTheChannelTheGestureEndsQuietly) {
    drags.reset();
    webkit_user_content_manager_unregister_script_message_handler(contentManager(), "nativeDrag");
    ASSERT_TRUE(loadPage("window.errors = []; addEventListener('error', function (e) { errors.push(e.message); });"
                         "item('it', 'audio/wav:Loop.wav:' + blobUrl('RIFF'));"));
    // With no channel left at all, the page has no window.webkit either.
    ASSERT_FALSE(evaluateTrue(webView, "window.webkit && window.webkit.messageHandlers.nativeDrag"));
    EXPECT_EQ(evaluate(webView, "press(document.getElementById('it')); moveBy(9, 0); release(); 'done'"), "\"done\"");
    runFor(0.3);
    EXPECT_EQ(evaluateText(webView, "errors.join()"), "");
}

}  // namespace
