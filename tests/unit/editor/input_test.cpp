// The editor's native touches with real input from the X server: the Space
// key, the mouse monitor and window fading. The window sits at the screen's
// top-left corner, so screen and page coordinates agree.
#include <cmath>
#include <ostream>

#include "editor/fade_rules.h"
#include "editor/window_fade.h"
#include "tests/unit/editor/editor_fixture.h"

namespace {

// Records every key press the page's own listeners see, after the page
// script's listener, and every click of its play control.
constexpr const char *kKeyRecorder =
    "<script>window.keys=[];window.plays=0;"
    "addEventListener('keydown',function(e){keys.push({code:e.code,key:e.key,shift:e.shiftKey,ctrl:e.ctrlKey,"
    "alt:e.altKey,meta:e.metaKey,cancelled:e.defaultPrevented})});"
    "addEventListener('DOMContentLoaded',function(){var p=document.getElementById('play-btn');"
    "if(p)p.addEventListener('click',function(){plays++})});</script>";

// The root is 900 × 600 and so covers the point (700, 500) where SetUp rests the pointer. The
// fields are the places where a typed space has to stay text; play-btn is the control whose clicks
// the recorder counts.
constexpr const char *kControls =
    "<div id=root style='width:900px;height:600px'><button id=play-btn>Play</button>"
    "<input id=name style='position:absolute;left:40px;top:100px;width:300px'>"
    "<textarea id=notes style='position:absolute;left:40px;top:160px'></textarea>"
    "<div id=editable contenteditable style='position:absolute;left:40px;top:260px;width:200px;height:30px'></div>"
    "<select id=list style='position:absolute;left:40px;top:320px'><option>a</option></select>"
    "<button id=other style='position:absolute;left:400px;top:100px'>Other</button></div>";

// Another window of the same process, 200 × 200 at (1200, 0), clear of the
// editor's.
GtkWidget *windowRightOfTheEditor() {
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 200, 200);
    gtk_window_move(GTK_WINDOW(window), 1200, 0);
    gtk_widget_show_all(window);
    return window;
}

class InputTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        // A skip in SetUp keeps the test body from running, so machines without xdotool report
        // these tests as skipped and not as failed.
        if (!haveXdotool()) GTEST_SKIP() << "xdotool is not installed";
        // The pointer rests over the editor, as a user's does while typing.
        ASSERT_TRUE(xdotool("mousemove --sync 700 500"));
    }
    // The title matters: the tests use "TUNE" for a live-effect page, which is left to handle
    // Space itself, and "Varov" for a page where Space plays.
    bool loadControls(const char *title) { return loadFixture(webView, fixturePage(title, kControls, kKeyRecorder)); }
    void focus(const char *id) {
        ASSERT_TRUE(evaluate(webView, std::string("document.getElementById('") + id + "').focus()"));
        // Keys sent before the focus has arrived would go to another element, so the helper waits
        // until the page reports the field as active.
        ASSERT_TRUE(waitUntil([&] { return evaluateText(webView, "document.activeElement.id") == id; }));
    }
    double plays() { return evaluateNumber(webView, "window.plays"); }
};

TEST_F(InputTest, TheWebViewHasTheKeyboardInItsWindow) {
    EXPECT_TRUE(waitUntil([&] { return gtk_window_get_focus(GTK_WINDOW(window)) == GTK_WIDGET(webView); }));
}

TEST_F(InputTest, SpaceReachesThePageAsAKeyPressWithoutModifiersAndPlays) {
    ASSERT_TRUE(loadControls("Varov"));
    for (const char *keys : {"space", "shift+space", "ctrl+space"}) {
        // Clears what the previous combination recorded and takes the focus off any control, so
        // each pass starts from the same state.
        ASSERT_TRUE(evaluate(webView, "window.keys=[];window.plays=0;document.activeElement.blur()"));
        ASSERT_TRUE(xdotool(std::string("key ") + keys));
        // Modifier keys arrive as presses of their own; the Space is one press.
        const std::string spaces = "keys.filter(function(k){return k.code==='Space'})";
        ASSERT_TRUE(waitUntil([&] { return evaluateNumber(webView, spaces + ".length") >= 1; })) << keys;
        EXPECT_EQ(evaluateNumber(webView, spaces + ".length"), 1) << keys;
        // The page returns a JSON string, which evaluate writes as JSON once more, hence the
        // doubled quoting. All modifier flags are false even for shift+space and ctrl+space, and
        // `cancelled` shows that the page's own listener took the key.
        EXPECT_EQ(evaluate(webView, "JSON.stringify(" + spaces + "[0])"),
                  R"("{\"code\":\"Space\",\"key\":\" \",\"shift\":false,\"ctrl\":false,\"alt\":false,\"meta\":false,\"cancelled\":true}")")
            << keys;
        // Exactly one click: the key must not also press the button a second time.
        EXPECT_EQ(plays(), 1) << keys;
    }
}

// The title marks this as a live-effect page. The key still arrives, but nobody cancels it
// ("Space:false") and the toggle is not clicked.
TEST_F(InputTest, ALiveEffectPageLeavesSpaceToItself) {
    ASSERT_TRUE(loadFixture(webView, fixturePage("TUNE", "<div id=root><button id=autoplay-toggle>Go</button></div>",
                                                 "<script>window.keys=[];window.plays=0;addEventListener('keydown',"
                                                 "function(e){keys.push(e.code+':'+e.defaultPrevented)});"
                                                 "addEventListener('DOMContentLoaded',function(){document.getElementById("
                                                 "'autoplay-toggle').onclick=function(){plays++}})</script>")));
    ASSERT_TRUE(xdotool("key space"));
    ASSERT_TRUE(waitUntil([&] { return evaluateNumber(webView, "keys.length") == 1; }));
    EXPECT_EQ(evaluateText(webView, "keys[0]"), "Space:false");
    EXPECT_EQ(plays(), 0);
}

struct TypingCase {
    const char *title;  // a live-effect page leaves Space to the page
    const char *id;
    // The script property that holds the typed text: `value` for input and textarea, `textContent`
    // for the editable div.
    const char *value;
};

// Found by GoogleTest through its argument type; without it a failing case would be printed as raw
// bytes.
void PrintTo(const TypingCase &c, std::ostream *out) { *out << '"' << c.id << '"'; }

class TypingTest : public InputTest, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(TypingTest, TypesSpacesAndPlaysNothing) {
    ASSERT_TRUE(loadControls(GetParam().title));
    focus(GetParam().id);
    // The space in the middle is the point: it has to end up in the text and must not start
    // playback.
    ASSERT_TRUE(xdotool("type --delay 30 'a b'"));
    const std::string value = std::string("document.getElementById('") + GetParam().id + "')." + GetParam().value;
    EXPECT_TRUE(waitUntil([&] { return evaluateText(webView, value) == "a b"; })) << evaluateText(webView, value);
    EXPECT_EQ(plays(), 0);
}

INSTANTIATE_TEST_SUITE_P(Fields, TypingTest,
                         ::testing::Values(TypingCase{"Varov", "name", "value"}, TypingCase{"Varov", "notes", "value"},
                                           TypingCase{"TUNE", "name", "value"},
                                           TypingCase{"TUNE", "editable", "textContent"}),
                         [](const ::testing::TestParamInfo<TypingCase> &testCase) {
                             // Test names have to be unique and may hold only letters, digits and
                             // underscores. The id alone would clash, because "name" is used with
                             // both titles: Varov_name and TUNE_name.
                             return std::string(testCase.param.title) + "_" + testCase.param.id;
                         });

TEST_F(InputTest, OtherKeysGoToThePageUntouched) {
    ASSERT_TRUE(loadControls("Varov"));
    focus("name");
    ASSERT_TRUE(xdotool("key x ctrl+a BackSpace"));
    // Four presses are expected, since Control counts as a press of its own: x, Control, a,
    // BackSpace. The field ends up empty because ctrl+a selected the x and BackSpace deleted it.
    EXPECT_TRUE(waitUntil([&] { return evaluateNumber(webView, "keys.length") >= 4; }));
    EXPECT_EQ(evaluateText(webView, "keys.map(function(k){return k.code}).join()"), "KeyX,ControlLeft,KeyA,Backspace");
    EXPECT_EQ(evaluateText(webView, "document.getElementById('name').value"), "");
}

TEST_F(InputTest, TheMonitorKeepsTheNewestPressOrDragAndPassesEveryEventOn) {
    ASSERT_TRUE(loadFixture(webView, fixturePage("Mouse", "<div id=root style='width:900px;height:600px'></div>",
                                                 "<script>window.seen=[];['mousedown','mousemove','mouseup'].forEach("
                                                 "function(t){addEventListener(t,function(e){if(t!=='mousemove'||e.buttons)"
                                                 "seen.push(t+'@'+e.clientX+','+e.clientY)})})</script>")));
    // SetUp has already moved the pointer over the editor, so null here also shows that a move
    // without a button is not kept.
    EXPECT_EQ(hostViewLastMouseEvent(view), nullptr);
    ASSERT_TRUE(xdotool("mousemove --sync 200 150 mousedown 1"));
    ASSERT_TRUE(waitUntil([&] { return hostViewLastMouseEvent(view) != nullptr; }));
    EXPECT_EQ(hostViewLastMouseEvent(view)->type, GDK_BUTTON_PRESS);
    ASSERT_TRUE(xdotool("mousemove --sync 260 190"));
    // The press stored before guarantees a non-null event, so the type can be read without another
    // check.
    ASSERT_TRUE(waitUntil([&] { return hostViewLastMouseEvent(view)->type == GDK_MOTION_NOTIFY; }));
    EXPECT_EQ(static_cast<int>(hostViewLastMouseEvent(view)->motion.x_root), 260);
    EXPECT_EQ(static_cast<int>(hostViewLastMouseEvent(view)->motion.y_root), 190);
    // The release happens at (260, 190) and only then does the pointer move on to (300, 300). Had
    // that move been kept, the x read below would be 300.
    ASSERT_TRUE(xdotool("mouseup 1 mousemove --sync 300 300"));
    runFor(0.1);
    // Releases and moves without the button are not kept.
    EXPECT_EQ(static_cast<int>(hostViewLastMouseEvent(view)->motion.x_root), 260);
    // The page saw the gesture as it happened.
    EXPECT_TRUE(waitUntil([&] { return evaluateTrue(webView, "seen.indexOf('mouseup@260,190')>=0"); }))
        << evaluateText(webView, "seen.join(' ')");
    EXPECT_EQ(evaluateText(webView, "seen[0]"), "mousedown@200,150");
}

TEST_F(InputTest, PressesInAnotherWindowOfTheHostAreNotKept) {
    GtkWidget *other = windowRightOfTheEditor();
    ASSERT_TRUE(waitUntil([&] { return gtk_widget_get_mapped(other); }));
    runFor(0.2);
    // A press in the editor comes first, so there is a known event that the click in the other
    // window could wrongly replace.
    ASSERT_TRUE(xdotool("mousemove --sync 100 100 click 1"));
    ASSERT_TRUE(waitUntil([&] { return hostViewLastMouseEvent(view) != nullptr; }));
    ASSERT_TRUE(xdotool("mousemove --sync 1250 50 click 1"));
    runFor(0.2);
    // Still the press at x = 100. The other window spans 1200 to 1400, so a kept click would read
    // 1250.
    EXPECT_EQ(static_cast<int>(hostViewLastMouseEvent(view)->button.x_root), 100);
    gtk_widget_destroy(other);
}

TEST_F(InputTest, TheEditorWindowFadesWhileThePointerIsAway) {
    // One period of the hover timer to notice the pointer, then the whole fade, then half a second
    // to spare.
    const double budget = kHoverTimerMs / 1000.0 + kFadeSeconds + 0.5;
    auto opacity = [&] { return gtk_widget_get_opacity(window); };
    ASSERT_TRUE(xdotool("mousemove --sync 1300 900"));
    // Compared with a tolerance because GTK keeps the opacity in 8 bits: 0.24 is read back as
    // 61/255, about 0.2392. Full opacity is 255/255, so the check on the way back can be exact.
    EXPECT_TRUE(waitUntil([&] { return std::fabs(opacity() - kOpacityPointerOutside) < 0.01; }, budget)) << opacity();
    ASSERT_TRUE(xdotool("mousemove --sync 400 300"));
    EXPECT_TRUE(waitUntil([&] { return opacity() == kOpacityPointerInside; }, budget)) << opacity();
}

TEST_F(InputTest, AHiddenWindowIsNeverFaded) {
    gtk_widget_hide(window);
    ASSERT_TRUE(xdotool("mousemove --sync 1300 900"));
    // Several timer periods plus a whole fade, long enough for a wrongly started fade to show in
    // the opacity.
    runFor(kHoverTimerMs / 1000.0 * 3 + kFadeSeconds);
    EXPECT_EQ(gtk_widget_get_opacity(window), 1.0);
}

TEST_F(InputTest, EachChildWindowIsJudgedOnItsOwn) {
    hostViewChildPluginWindows(view)->open("orvelin-cloud", std::nullopt);
    GtkWidget *child = GTK_WIDGET(hostViewChildPluginWindow(view, "orvelin-cloud"));
    ASSERT_NE(child, nullptr);
    gtk_window_move(GTK_WINDOW(child), 1200, 0);
    ASSERT_TRUE(waitUntil([&] { return gtk_widget_get_mapped(child); }));
    // Starts the child at the faded value so that reaching full opacity needs a real change. The
    // pointer is then in the child and outside the editor, and the two windows have to move in
    // opposite directions.
    gtk_widget_set_opacity(child, kOpacityPointerOutside);
    ASSERT_TRUE(xdotool("mousemove --sync 1300 100"));
    const double budget = kHoverTimerMs / 1000.0 + kFadeSeconds + 0.5;
    EXPECT_TRUE(waitUntil([&] { return gtk_widget_get_opacity(child) == kOpacityPointerInside; }, budget));
    EXPECT_TRUE(waitUntil([&] { return std::fabs(gtk_widget_get_opacity(window) - kOpacityPointerOutside) < 0.01; }, budget));
}

TEST_F(InputTest, AWindowNearItsTargetIsLeftAlone) {
    // With the pointer outside: 0.27 is within the threshold of 0.24, 0.30 is not.
    ASSERT_TRUE(xdotool("mousemove --sync 1300 900"));
    ASSERT_TRUE(waitUntil([&] { return std::fabs(gtk_widget_get_opacity(window) - kOpacityPointerOutside) < 0.01; }, 2.0));
    // Lets the fade that brought the window here run out, so it cannot overwrite the opacities set
    // below.
    runFor(kFadeSeconds + 0.05);
    double x = 0;
    double y = 0;
    ASSERT_TRUE(pointerScreenPosition(x, y));
    struct Case {
        double start;
        bool moves;
    };
    for (const Case c : {Case{0.27, false}, Case{0.30, true}}) {
        gtk_widget_set_opacity(window, c.start);
        // Read back and not taken from c.start, because the stored value is rounded to 8 bits:
        // 0.27 becomes 69/255, about 0.2706, and comparing with 0.27 itself would look like a
        // change.
        const double before = gtk_widget_get_opacity(window);
        fadeWindowTowardsPointer(GTK_WINDOW(window), x, y);
        // Checked before the loop runs again, so no timer can step in between. A window left alone
        // still has its own opacity as target; one that fades has 0.24.
        EXPECT_EQ(windowOpacityTarget(GTK_WINDOW(window)) != before, c.moves) << c.start;
        // Lets a started fade finish before the next case sets its own opacity.
        runFor(kFadeSeconds + 0.1);
    }
}

}  // namespace
