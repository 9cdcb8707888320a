// The page script in a real WebKit page: its globals, the settings it sends,
// the viewport fit, live-effect pages and their level display.
#include <cctype>
#include <cmath>
#include <ostream>
#include <functional>

#include "bridge/page_value_json.h"
#include "tests/unit/editor/editor_fixture.h"

namespace {

// In seconds, the unit of the waits below: five periods make 0.4 s of expected silence, six give
// the engine 0.48 s to follow. If the script sent less often than this, the silence tests could
// pass without having waited long enough.
constexpr double kSyncPeriod = 0.08;

using PageScriptTest = EditorTest;

TEST_F(PageScriptTest, GlobalsExistInTheTopFrameAndInNoFrameInside) {
    ASSERT_TRUE(loadFixture(webView, fixturePage("Frames", "<div id=root><iframe srcdoc='<p>inner</p>'></iframe></div>")));
    // The inner frame finishes loading on its own schedule. Only once it is complete does a
    // missing global mean that the script stayed out, rather than that it had not run yet.
    ASSERT_TRUE(waitUntil([&] { return evaluateTrue(webView, "frames[0]&&frames[0].document.readyState==='complete'"); }));
    EXPECT_EQ(evaluateText(webView, "window.__ORVELIN_ENV"), "au");
    EXPECT_TRUE(evaluateTrue(webView, "typeof window.__onNativeDspMeter==='function'"));
    EXPECT_TRUE(evaluateTrue(webView, "frames[0].__ORVELIN_ENV===undefined"));
    EXPECT_TRUE(evaluateTrue(webView, "frames[0].__onNativeDspMeter===undefined"));
    // The script's own state stays inside its scope.
    for (const char *name : {"NOTE_MAP", "lastSent", "eqHudEl", "syncUiParamsToNativeDsp", "fitPluginViewport",
                             "isLiveEffectPlugin"}) {
        // The "in" operator also finds a global whose value is undefined, which a typeof check
        // would miss.
        EXPECT_TRUE(evaluateTrue(webView, std::string("!('") + name + "' in window)")) << name;
    }
}

TEST_F(PageScriptTest, TheBundlePageRunsWithTheScript) {
    // The page the bundle ships, as the view loaded it.
    EXPECT_EQ(evaluateText(webView, "window.__ORVELIN_ENV"), "au");
    EXPECT_EQ(evaluateText(webView, "document.getElementById('key-big').textContent"), "E min");
    EXPECT_TRUE(evaluateTrue(webView, "document.querySelector('#targets .pill.active').dataset.sim==='orig'"));
    EXPECT_TRUE(evaluateTrue(webView, "document.getElementById('ab-btn')"));
    // These elements are where the script reads the settings. A missing one raises no error there,
    // its key is just left out of the message, so a renamed element would go unnoticed without
    // this check.
    for (const char *id : {"val-retune", "val-flex", "val-transpose", "val-drive", "val-hpf", "val-reverb",
                           "val-preDelay", "val-delay", "val-threshold", "val-ratio", "val-makeup", "val-mix",
                           "val-polish"}) {
        EXPECT_TRUE(evaluateTrue(webView, std::string("document.getElementById('") + id + "')")) << id;
    }
    EXPECT_TRUE(evaluateTrue(webView, "document.baseURI.startsWith('file://')&&document.baseURI.endsWith('/Contents/Resources/')"))
        << evaluateText(webView, "document.baseURI");
}

// The name in "what" becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
struct SyncCase {
    const char *what;
    const char *body;
    const char *sent;  // the first settings object posted, as JSON
};

// Without this, GoogleTest would print the struct as raw bytes in its messages.
void PrintTo(const SyncCase &c, std::ostream *out) { *out << '"' << c.what << '"'; }

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// beside the one EditorTest already has.
class SettingsSyncTest : public EditorTest, public ::testing::WithParamInterface<SyncCase> {};

// The order of keys does not survive the trip through the web engine, so
// messages are compared as values.
PageValue settingsValue(const std::string &json) { return parsePageJson(json).value_or(PageValue::string("not JSON: " + json)); }

TEST_P(SettingsSyncTest, PostsTheSettingsThePageShows) {
    // The recorder has to exist before the page loads, or the first message, the one compared
    // below, could be missed.
    MessageRecorder sent(contentManager(), "dspParam");
    ASSERT_TRUE(loadFixture(webView, fixturePage("Settings", GetParam().body)));
    ASSERT_TRUE(waitUntil([&] { return !sent.messages().empty(); }, 2.0)) << "nothing was sent";
    EXPECT_EQ(settingsValue(sent.messages().front()), settingsValue(GetParam().sent)) << sent.messages().front();
}

// Keys count semitones from C, so Bb is 10 and c# is 1; an unknown name such as Cb gives 4, while
// "Am" without a space sets no key. The first number in a text counts, wherever it stands, and
// percentages are divided by 100: "-12.5 %" becomes -0.125. A newer element wins over its older
// twin only if it holds a number: with polish at "n/a", clarity's 20 gives mixPolish 0.2. An
// unknown target or MIDI mode leaves its key out. A button text other than "A/B" means bypass in
// these rows.
INSTANTIATE_TEST_SUITE_P(
    Page, SettingsSyncTest,
    ::testing::Values(
        SyncCase{"flatMinor", "<div id=key-big>Bb min</div>", R"({"rootKey":10,"scaleMinor":true})"},
        SyncCase{"lowerCaseSharpMajor", "<div id=key-big>c# maj</div>", R"({"rootKey":1,"scaleMinor":false})"},
        SyncCase{"unknownNoteName", "<div id=key-big>Cb maj</div>", R"({"rootKey":4,"scaleMinor":false})"},
        SyncCase{"sharpFlatName", "<div id=key-big>C#b min</div>", R"({"rootKey":4,"scaleMinor":true})"},
        SyncCase{"spacesAroundAndWords", "<div id=key-big>  F# minor </div>", R"({"rootKey":6,"scaleMinor":true})"},
        SyncCase{"shortScaleSetsNoKey", "<div id=key-big>Am</div><div id=val-retune>12</div>", R"({"retuneMs":12})"},
        SyncCase{"numbersWithUnits",
                 "<b id=val-retune>35 ms</b><b id=val-flex>-12.5 %</b><b id=val-transpose>+3 st</b>"
                 "<b id=val-hpf>HPF 120 Hz</b><b id=val-ratio>4.5:1</b><b id=val-makeup>2. dB</b>",
                 R"({"retuneMs":35,"flexAmt":-0.125,"transposeSt":3,"hpfHz":120,"compRatio":4.5,"compMakeupDb":2})"},
        SyncCase{"driveReplacesSat", "<b id=val-sat>40</b><b id=val-drive>70</b>", R"({"satAmt":0.7})"},
        SyncCase{"polishReplacesMix", "<b id=val-mix>30</b><b id=val-polish>50</b>",
                 R"({"halfMix":0.3,"mixPolish":0.5})"},
        SyncCase{"clarityWhenPolishHasNoNumber", "<b id=val-mix>30</b><b id=val-polish>n/a</b><b id=val-clarity>20</b>",
                 R"({"halfMix":0.3,"mixPolish":0.2})"},
        SyncCase{"threshWhenThresholdHasNoNumber", "<b id=val-threshold>off</b><b id=val-thresh>-20 dB</b>",
                 R"({"compThreshDb":-20})"},
        SyncCase{"spaceValues", "<b id=val-reverb>42</b><b id=val-preDelay>28</b><b id=val-delay>22</b>",
                 R"({"reverbMix":0.42,"preDelayMs":28,"delayMix":0.22})"},
        SyncCase{"activeTargetPill",
                 "<div id=targets><i class='pill' data-sim=phone></i><i class='pill active' data-sim=youtube></i></div>"
                 "<b id=val-retune>1</b>",
                 R"({"retuneMs":1,"meterSimMode":2})"},
        SyncCase{"unknownTargetSetsNothing",
                 "<div id=targets><i class='pill active' data-sim=tidal></i></div><b id=val-retune>1</b>",
                 R"({"retuneMs":1})"},
        SyncCase{"midiModeMarkedOn",
                 "<div id=midi-mode><b data-midi=notes></b><b class=on data-midi=chord></b></div>"
                 "<b id=val-retune>1</b>",
                 R"({"retuneMs":1,"midiMode":2})"},
        SyncCase{"midiModeOff", "<div id=midi-mode><b class=on data-midi=off></b></div>", R"({"midiMode":0})"},
        SyncCase{"unknownMidiModeSetsNothing",
                 "<div id=midi-mode><b class=on data-midi=omni></b></div><b id=val-retune>1</b>",
                 R"({"retuneMs":1})"},
        SyncCase{"abButtonReadingAB", "<button id=ab-btn>A/B</button>", R"({"bypass":false})"},
        SyncCase{"abButtonReadingDry", "<button id=ab-btn>dry</button>", R"({"bypass":true})"},
        SyncCase{"abButtonReadingBypassed", "<button id=ab-btn>Bypassed</button>", R"({"bypass":true})"},
        SyncCase{"everything",
                 "<b id=ab-btn>A/B</b><div id=targets><i class='pill active' data-sim=apple></i></div>"
                 "<b id=val-polish>60</b><b id=val-mix>50</b><b id=val-makeup>3</b><b id=val-ratio>2</b>"
                 "<b id=val-threshold>-10</b><b id=val-delay>10</b><b id=val-preDelay>5</b><b id=val-reverb>20</b>"
                 "<b id=val-hpf>90</b><b id=val-sat>25</b><b id=val-transpose>-2</b><b id=val-flex>50</b>"
                 "<b id=val-retune>15</b><b id=key-big>G maj</b><div id=midi-mode><b class=on data-midi=notes></b></div>",
                 R"({"rootKey":7,"scaleMinor":false,"retuneMs":15,"flexAmt":0.5,"transposeSt":-2,"satAmt":0.25,)"
                 R"("hpfHz":90,"reverbMix":0.2,"preDelayMs":5,"delayMix":0.1,"compThreshDb":-10,"compRatio":2,)"
                 R"("compMakeupDb":3,"halfMix":0.5,"mixPolish":0.6,"meterSimMode":3,"midiMode":1,"bypass":false})"}),
    [](const ::testing::TestParamInfo<SyncCase> &testCase) { return std::string(testCase.param.what); });

TEST_F(PageScriptTest, APageShowingNoKnownElementNeverSends) {
    MessageRecorder sent(contentManager(), "dspParam");
    // Both are near misses: a known name that appears only as text, and an id that merely begins
    // with one. Ids have to match exactly.
    ASSERT_TRUE(loadFixture(webView, fixturePage("Nothing", "<div id=root><p>val-retune 12</p><b id=val-retune-x>5</b></div>")));
    runFor(5 * kSyncPeriod);
    EXPECT_TRUE(sent.messages().empty()) << sent.messages().front();
}

TEST_F(PageScriptTest, UnchangedValuesAreSentOnceAndAnyChangeSendsTheWholeSet) {
    MessageRecorder sent(contentManager(), "dspParam");
    ASSERT_TRUE(loadFixture(webView, fixturePage("Twice", "<b id=val-retune>10</b><b id=val-flex>20</b>")));
    ASSERT_TRUE(waitUntil([&] { return !sent.messages().empty(); }, 2.0));
    // Four further periods with the same values must add no message; the exact count after them is
    // what proves that repeats are held back.
    runFor(4 * kSyncPeriod);
    ASSERT_EQ(sent.messages().size(), 1u);
    ASSERT_TRUE(evaluate(webView, "document.getElementById('val-flex').textContent='30'"));
    ASSERT_TRUE(waitUntil([&] { return sent.messages().size() == 2; }, 2.0));
    // Only flex was changed, to 30 and so 0.3, yet the unchanged retune value is in the second
    // message as well.
    EXPECT_EQ(settingsValue(sent.messages()[1]), settingsValue(R"({"retuneMs":10,"flexAmt":0.3})"));
}

TEST_F(PageScriptTest, APageWithoutTheChannelSendsNothingAndRaisesNoError) {
    // As a page opened outside the plug-in: no "dspParam" channel at all.
    webkit_user_content_manager_unregister_script_message_handler(contentManager(), "dspParam");
    // The page gathers its uncaught errors in window.errors, so an empty join further down means
    // that none were raised. The button reads DRY, which would switch bypass on if the setting
    // reached the engine by some other way.
    ASSERT_TRUE(loadFixture(webView, fixturePage("Outside", "<b id=val-retune>10</b><b id=ab-btn>DRY</b>",
                                                 "<script>window.errors=[];addEventListener('error',"
                                                 "function(e){errors.push(e.message)})</script>")));
    ASSERT_TRUE(evaluateTrue(webView, "window.webkit.messageHandlers.dspParam===undefined"));
    runFor(4 * kSyncPeriod);
    EXPECT_EQ(evaluateText(webView, "errors.join()"), "");
    EXPECT_EQ(evaluateText(webView, "window.__ORVELIN_ENV"), "au");
    EXPECT_FALSE(gDsp.bypass.load());
}

// The "reached" function is polled until it returns true or the time runs out, so it should only
// read the engine's values.
struct EngineCase {
    const char *what;
    const char *script;  // run in the bundle's page
    std::function<bool()> reached;
};

// The rows run one after another in the same page, so each must ask for a value that is not
// already set. 37, 140 and -30.5 are exact as floats and are compared with ==, while 80 % becomes
// 0.8, which is not exact and needs a tolerance. Setting a slider's value from script fires no
// event, hence the input event sent by hand.
TEST_F(PageScriptTest, ChangingAValueInThePageChangesTheEngineWithinAFewSyncPeriods) {
    const EngineCase cases[] = {
        {"retune", "document.getElementById('val-retune').textContent='37 ms'", [] { return gDsp.retuneMs.load() == 37.0f; }},
        {"high-pass", "document.getElementById('val-hpf').textContent='140 Hz'", [] { return gDsp.hpfHz.load() == 140.0f; }},
        {"threshold", "document.getElementById('val-threshold').textContent='-30.5 dB'",
         [] { return gDsp.compThreshDb.load() == -30.5f; }},
        {"key", "document.getElementById('key-big').textContent='G maj'",
         [] { return gDsp.rootKey.load() == 7 && !gDsp.scaleMinor.load(); }},
        {"A/B", "document.getElementById('ab-btn').click()", [] { return gDsp.bypass.load(); }},
        {"target", "document.querySelector('[data-sim=phone]').click()", [] { return gDsp.meterSimMode.load() == 4; }},
        {"MIDI mode", "document.querySelector('#midi-mode [data-midi=chord]').click()",
         [] { return gDsp.midiMode.load() == 2; }},
        {"slider", "var s=document.getElementById('reverb');s.value=80;s.dispatchEvent(new Event('input'))",
         [] { return std::fabs(gDsp.reverbMix.load() - 0.8f) < 1e-6f; }},
    };
    for (const EngineCase &c : cases) {
        ASSERT_TRUE(evaluate(webView, c.script)) << c.what;
        EXPECT_TRUE(waitUntil(c.reached, 6 * kSyncPeriod)) << c.what;
    }
}

TEST_F(PageScriptTest, TheBundlePageSendsItsRack) {
    // Clears the count left by the page's own start, so that the 4 awaited below can only come
    // from a message sent afterwards.
    gRackCount.store(0);
    ASSERT_TRUE(evaluate(webView, "document.getElementById('add-kind').value='HALFTIME';document.getElementById('add-btn').click()"));
    ASSERT_TRUE(waitUntil([] { return gRackCount.load() == 4; }, 2.0));
    // The page starts with three effects, and the added one goes to the end. The slots are read
    // only after the count has arrived.
    EXPECT_EQ(gRackSlots[0].kind.load(), static_cast<int32_t>(RackKind::Tune));
    EXPECT_EQ(gRackSlots[1].kind.load(), static_cast<int32_t>(RackKind::Comp));
    EXPECT_EQ(gRackSlots[2].kind.load(), static_cast<int32_t>(RackKind::Reverb));
    EXPECT_EQ(gRackSlots[3].kind.load(), static_cast<int32_t>(RackKind::Halftime));
}

// The script writes the scale with four decimals; WebKit reads a transform
// back in its shortest form, so scale(1.0000) reads scale(1).
struct FitCase {
    const char *what;
    int rootWidth;
    int rootHeight;
    const char *transform;
};

void PrintTo(const FitCase &c, std::ostream *out) { *out << '"' << c.what << '"'; }

class ViewportFitTest : public EditorTest, public ::testing::WithParamInterface<FitCase> {};

// The scale is the smaller of 960 / width and 640 / height: the window's 976 by 656 less a margin
// of 8 pixels on each side.
TEST_P(ViewportFitTest, ScalesTheRootToTheWindowWithAMargin) {
    // The expected scales hold for this window size only, so another size stops the test here
    // instead of giving misleading scale failures.
    ASSERT_EQ(evaluateNumber(webView, "window.innerWidth"), 976);
    ASSERT_EQ(evaluateNumber(webView, "window.innerHeight"), 656);
    // The script turns the body into a flex container, which would shrink a root wider than the
    // window; "flex:none" keeps the size given, so that 1920 is really measured as 1920.
    const std::string root = "<div id=root style='width:" + std::to_string(GetParam().rootWidth) +
                             "px;height:" + std::to_string(GetParam().rootHeight) + "px;flex:none'></div>";
    ASSERT_TRUE(loadFixture(webView, fixturePage("Fit", root)));
    EXPECT_EQ(evaluateText(webView, "document.getElementById('root').style.transform"), GetParam().transform);
    // This holds for the rows that expect "none" too: the body is laid out anew even when the root
    // is not scaled.
    EXPECT_EQ(evaluateText(webView, "document.body.style.display"), "flex");
    if (GetParam().rootWidth == 960) {
        EXPECT_EQ(evaluateNumber(webView, "document.getElementById('root').getBoundingClientRect().width"), 960);
        EXPECT_EQ(evaluateNumber(webView, "document.getElementById('root').getBoundingClientRect().left"), 8);
    }
}

// The scale is used only strictly between 0.25 and 2.2. For 437 by 291 the ratios are 2.1968 and
// 2.1993, and the smaller one is just inside; 436 wide gives 2.2018 and is refused, as is exactly
// 0.25. A root without a size counts as 860 by 560: 960 / 860 is 1.1163, less than 640 / 560.
INSTANTIATE_TEST_SUITE_P(
    Root, ViewportFitTest,
    ::testing::Values(FitCase{"exactFit", 960, 640, "scale(1)"}, FitCase{"double", 480, 320, "scale(2)"},
                      FitCase{"half", 1920, 1280, "scale(0.5)"},
                      FitCase{"justBelowTheUpperLimit", 437, 291, "scale(2.1968)"},
                      FitCase{"justAboveTheUpperLimit", 436, 290, "none"},  // 2.2018
                      FitCase{"wellAboveTheUpperLimit", 400, 280, "none"},
                      FitCase{"atTheLowerLimit", 3840, 2560, "none"},  // exactly 0.25
                      FitCase{"justAboveTheLowerLimit", 3800, 2500, "scale(0.2526)"},
                      FitCase{"emptyRootFallsBackTo860x560", 0, 0, "scale(1.1163)"}),
    [](const ::testing::TestParamInfo<FitCase> &testCase) { return std::string(testCase.param.what); });

TEST_F(PageScriptTest, ADockRootIsLeftAlone) {
    ASSERT_TRUE(loadFixture(webView, fixturePage("Dock", "<div id=dock style='width:300px;height:200px'></div>")));
    // An empty text means that no transform was ever written; a root whose scale is out of range
    // would read "none" instead.
    EXPECT_EQ(evaluateText(webView, "document.getElementById('dock').style.transform"), "");
    EXPECT_EQ(evaluateText(webView, "document.body.style.display"), "");
}

TEST_F(PageScriptTest, TheFitFollowsTheWindow) {
    ASSERT_TRUE(loadFixture(webView, fixturePage("Resize", "<div id=root style='width:960px;height:640px;flex:none'></div>")));
    // 496 by 336 less 16 each way leaves 480 by 320, half of the root. The resize is only a
    // request to the window system, so the new scale has to be waited for.
    gtk_window_resize(GTK_WINDOW(window), 496, 336);
    EXPECT_TRUE(waitUntil([&] { return evaluateText(webView, "document.getElementById('root').style.transform") == "scale(0.5)"; }))
        << evaluateText(webView, "document.getElementById('root').style.transform");
}

TEST_F(PageScriptTest, TheBundlePageFitsExactly) {
    EXPECT_EQ(evaluateText(webView, "document.body.firstElementChild.style.transform"), "scale(1)");
    // The rectangle is measured after scaling, so 640 together with scale(1) means that the page
    // itself is laid out 640 high.
    EXPECT_EQ(evaluateNumber(webView, "document.body.firstElementChild.getBoundingClientRect().height"), 640);
}

// "live" says whether a page with this title is treated as a live effect.
struct TitleCase {
    const char *title;
    bool live;
};

void PrintTo(const TitleCase &c, std::ostream *out) { *out << '"' << c.title << '"'; }

class LiveEffectTitleTest : public EditorTest, public ::testing::WithParamInterface<TitleCase> {};

// A live-effect page hides its demo controls at start-up and, with no meter
// hook of its own, builds the level display at the first reading.
TEST_P(LiveEffectTitleTest, DecidesDemoControlsAndTheLevelDisplay) {
    const char *demo =
        "<div id=root><button id=play-btn>Play</button><button id=upload-btn></button><button id=tone-btn></button>"
        "<button id=mic-btn></button><button id=trig-vox></button><button id=trig-snare></button>"
        "<button id=trig-chord></button><div class=test-strip></div><div class=test-strip></div></div>";
    ASSERT_TRUE(loadFixture(webView, fixturePage(GetParam().title, demo)));
    // The inner quotes are part of the JavaScript comparison. An empty text means that the script
    // did not touch the element's own style.
    const char *hidden = GetParam().live ? "'none'" : "''";
    // querySelector returns only the first match, so the second strip needs ":last-child". That
    // holds only until the level display is built, which then becomes the root's last child, so
    // these checks must come before the reading below.
    for (const char *selector : {"#play-btn", "#upload-btn", "#tone-btn", "#mic-btn", "#trig-vox", "#trig-snare",
                                 "#trig-chord", ".test-strip", ".test-strip:last-child"}) {
        EXPECT_TRUE(evaluateTrue(webView, std::string("document.querySelector('") + selector + "').style.display===" + hidden))
            << selector;
    }
    ASSERT_TRUE(evaluate(webView, "window.__onNativeDspMeter({peakDb:-20,rmsDb:-30,bands:[]})"));
    EXPECT_EQ(evaluateTrue(webView, "document.getElementById('ov-live-eq-hud')"), GetParam().live);
}

// Case does not matter, and "remix" passes as well as "MIX BUS". A matching word is not enough,
// though: "Reverb" is live and "Cloud Reverb" is not, "TUNE" is and "Vox Tune" is not. A title
// without a known word, or an empty one, is not live either.
INSTANTIATE_TEST_SUITE_P(
    Titles, LiveEffectTitleTest,
    ::testing::Values(TitleCase{"TUNE", true}, TitleCase{"Orvelin Compressor", true}, TitleCase{"MIX BUS", true},
                      TitleCase{"remix", true}, TitleCase{"Saturacja", true}, TitleCase{"HALFTIME", true},
                      TitleCase{"Meter", true}, TitleCase{"Reverb", true}, TitleCase{"VAROV MIX", false},
                      TitleCase{"Cloud Reverb", false}, TitleCase{"Vox Tune", false},
                      TitleCase{"Melody Chop Comp", false}, TitleCase{"Guitarra Mix", false},
                      TitleCase{"Vocal chain", false}, TitleCase{"", false}),
    [](const ::testing::TestParamInfo<TitleCase> &testCase) {
        // GoogleTest takes only letters, digits and underscores in a name, and no empty one, so
        // "MIX BUS" becomes "MIX_BUS". Two titles that differ only in other characters would
        // clash. The cast is needed because isalnum is undefined for negative char values.
        std::string name;
        for (const char *c = testCase.param.title; *c != '\0'; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name.empty() ? std::string("untitled") : name;
    });

class LevelDisplayTest : public EditorTest {
protected:
    // The base class must run first, as it provides the web view. The title "TUNE" makes this a
    // live-effect page, without which no level display would be built.
    void SetUp() override {
        EditorTest::SetUp();
        ASSERT_TRUE(loadFixture(webView, fixturePage("TUNE", "<div id=root><p>first</p></div>")));
    }
    // True means only that the call gave a result, not that something was shown. The two readers
    // below need a display that has been built.
    bool meter(const std::string &object) { return evaluate(webView, "window.__onNativeDspMeter(" + object + ")").has_value(); }
    std::string label() { return evaluateText(webView, "document.getElementById('ov-live-db').textContent"); }
    // The computed style is always in rgb() form, however the colour was written in the script.
    std::string dot() { return evaluateText(webView, "getComputedStyle(document.getElementById('ov-live-dot')).backgroundColor"); }
};

TEST_F(LevelDisplayTest, IsBuiltOnceAsTheLastChildOfTheRoot) {
    ASSERT_TRUE(meter("{peakDb:-12,rmsDb:-20,bands:[]}"));
    ASSERT_TRUE(meter("{peakDb:-12,rmsDb:-20,bands:[]}"));
    // Counted with querySelectorAll, since getElementById would return the first display and hide
    // a second one. The eight bars are there although both readings had no bands.
    EXPECT_EQ(evaluateNumber(webView, "document.querySelectorAll('#ov-live-eq-hud').length"), 1);
    EXPECT_TRUE(evaluateTrue(webView, "document.getElementById('root').lastElementChild.id==='ov-live-eq-hud'"));
    EXPECT_EQ(evaluateNumber(webView, "document.getElementById('ov-live-bars').children.length"), 8);
    EXPECT_TRUE(evaluateTrue(webView, "document.getElementById('ov-live-dot')&&document.getElementById('ov-live-db')"));
}

// The rows share one display, so the third also shows that it goes back to standby after having
// been lit. The limit is strict: -71.9 lights it and -72 does not. Only the peak decides, as a
// valid rmsDb of -3 does not help when the peak is missing or is a text. Levels are rounded to one
// decimal, -9.06 to -9.1.
TEST_F(LevelDisplayTest, LightsAboveMinus72AndShowsTheLevels) {
    struct Case {
        const char *meter;
        const char *label;
        const char *dot;
    };
    const Case cases[] = {
        {"{peakDb:-71.9,rmsDb:-80.04,bands:[]}", "LIVE IN -80.0 dB \u00b7 PK -71.9 dB", "rgb(16, 185, 129)"},
        {"{peakDb:-6,rmsDb:-9.06,bands:[]}", "LIVE IN -9.1 dB \u00b7 PK -6.0 dB", "rgb(16, 185, 129)"},
        {"{peakDb:-72,rmsDb:-80,bands:[]}", "LIVE AUDIO: STANDBY", "rgb(51, 65, 85)"},
        {"{peakDb:0,rmsDb:-3,bands:[]}", "LIVE AUDIO: STANDBY", "rgb(51, 65, 85)"},  // zero counts as missing
        {"{rmsDb:-3,bands:[]}", "LIVE AUDIO: STANDBY", "rgb(51, 65, 85)"},
        {"{peakDb:'loud',rmsDb:-3,bands:[]}", "LIVE AUDIO: STANDBY", "rgb(51, 65, 85)"},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(meter(c.meter));
        EXPECT_EQ(label(), c.label) << c.meter;
        EXPECT_EQ(dot(), c.dot) << c.meter;
    }
}

// A bar is 18 pixels times its band, rounded and held between 1 and 18: 0.5 gives 9, 2 is cut to
// 18, -1 is raised to 1. The text '0.25' counts as a number, 4.5 rounded up to 5. Null and the
// eighth band, which the reading lacks, give the lowest height.
TEST_F(LevelDisplayTest, BarHeightsFollowTheBands) {
    ASSERT_TRUE(meter("{peakDb:-10,rmsDb:-12,bands:[0,0.5,1,2,-1,null,'0.25']}"));
    const char *heights[] = {"1px", "9px", "18px", "18px", "1px", "1px", "5px", "1px"};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(evaluateText(webView, "document.getElementById('ov-live-bars').children[" + std::to_string(i) + "].style.height"),
                  heights[i])
            << "band " << i;
    }
}

TEST_F(LevelDisplayTest, APageWithItsOwnHookGetsTheReadingsInstead) {
    // The closing 0 gives the script a plain result in place of the function just assigned, which
    // has no JSON form.
    ASSERT_TRUE(evaluate(webView, "window.got=[];window.__onOrvelinLiveAudio=function(m){window.got.push(m.peakDb)};0"));
    ASSERT_TRUE(meter("{peakDb:-5,rmsDb:-9,bands:[]}"));
    EXPECT_TRUE(evaluateTrue(webView, "window.got.length===1&&window.got[0]===-5"));
    EXPECT_FALSE(evaluateTrue(webView, "document.getElementById('ov-live-eq-hud')"));
    // A hook that throws is not replaced by the script's display.
    ASSERT_TRUE(evaluate(webView, "window.__onOrvelinLiveAudio=function(){throw new Error('page bug')};0"));
    // The result comes back as JSON, hence the quotes inside the expected text. It can only arrive
    // if the hook's exception was caught before it reached this script.
    EXPECT_EQ(evaluate(webView, "window.__onNativeDspMeter({peakDb:-5,rmsDb:-9,bands:[]});'survived'"), "\"survived\"");
    EXPECT_FALSE(evaluateTrue(webView, "document.getElementById('ov-live-eq-hud')"));
}

// Both calls must finish normally on a page that would otherwise build the display at its first
// reading.
TEST_F(LevelDisplayTest, NoReadingBuildsNothing) {
    ASSERT_TRUE(meter("undefined"));
    ASSERT_TRUE(meter("null"));
    EXPECT_FALSE(evaluateTrue(webView, "document.getElementById('ov-live-eq-hud')"));
}

}  // namespace
