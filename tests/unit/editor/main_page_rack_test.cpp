// The bundle page's rack in a real WebKit, as a user meets it: what each
// slot's slider says and resets to, the module chooser, and playback targets
// that need a METER module in the rack.
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "tests/unit/editor/editor_fixture.h"

namespace {

class MainPageRackTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        if (!HasFatalFailure()) rackRecorder = std::make_unique<MessageRecorder>(contentManager(), "dspRack");
    }
    void TearDown() override {
        rackRecorder.reset();
        EditorTest::TearDown();
    }
    bool run(const std::string &script) { return evaluate(webView, script).has_value(); }
    std::string text(const std::string &expression) { return evaluateText(webView, expression); }
    // The rack as the page last sent it: names, with a ~ before switched-off ones.
    std::string sentRack() {
        if (rack().messages().empty()) return "nothing";
        return evaluateText(webView, "(" + rack().messages().back() +
                                         ").map(function(s){return (s.active?'':'~')+s.name;}).join()");
    }
    void add(const char *kind, int times = 1) {
        for (int i = 0; i < times; ++i) {
            ASSERT_TRUE(run(std::string("document.getElementById('add-kind').value='") + kind +
                            "';document.getElementById('add-btn').click()"));
        }
    }
    // Clicks at the middle of an element, or double-clicks at a fraction of its
    // width, with the real pointer (the window sits at the screen's corner).
    bool pointerAt(const std::string &selector, double across, const char *clicks) {
        const std::string rect = "document.querySelector('" + selector + "').getBoundingClientRect()";
        const double x = evaluateNumber(webView, "(function(r){return r.left+r.width*" + std::to_string(across) + ";})(" + rect + ")");
        const double y = evaluateNumber(webView, "(function(r){return r.top+r.height/2;})(" + rect + ")");
        if (std::isnan(x) || std::isnan(y)) return false;
        return xdotool("mousemove --sync " + std::to_string(std::lround(x)) + " " + std::to_string(std::lround(y)) +
                       " " + clicks);
    }

    std::unique_ptr<MessageRecorder> rackRecorder;
    MessageRecorder &rack() { return *rackRecorder; }
};

TEST_F(MainPageRackTest, EachSlotSliderSaysWhatItSetsWithItsValueAndUnit) {
    EXPECT_EQ(text("Array.prototype.map.call(document.querySelectorAll('#rack .slot input'),function(i){"
                   "return i.labels[0].textContent+' '+i.parentNode.querySelector('output').textContent;}).join('|')"),
              "Retune 0 ms|Threshold -18.0 dB|Reverb 42 %");
    // A module with no setting of its own says what it does instead.
    add("METER");
    EXPECT_EQ(text("document.querySelector('#rack .slot:last-child .amount').textContent"), "Plays back as Original");
}

struct ResetCase {
    const char *kind;           // the slot's module
    const char *moveTo;         // a value away from the default
    std::function<float()> setting;
    float moved;
    float initial;
    const char *shownInitially;
};

TEST_F(MainPageRackTest, ASlotSliderMovesItsSettingAndADoubleClickPutsItsDefaultBack) {
    if (!haveXdotool()) GTEST_SKIP() << "xdotool is not installed";
    const ResetCase cases[] = {
        {"TUNE", "40", [] { return gDsp.retuneMs.load(); }, 40.0f, 0.0f, "0 ms"},
        {"COMP", "-30", [] { return gDsp.compThreshDb.load(); }, -30.0f, -18.0f, "-18.0 dB"},
        {"REVERB", "80", [] { return gDsp.reverbMix.load(); }, 0.8f, 0.42f, "42 %"},
    };
    int slot = 0;
    for (const ResetCase &c : cases) {
        const std::string range = "#rack .slot:nth-child(" + std::to_string(++slot) + ") input";
        ASSERT_EQ(text("document.querySelector('" + range + "').parentNode.parentNode.querySelector('.name').textContent"), c.kind);
        ASSERT_TRUE(run("var r=document.querySelector('" + range + "');r.value=" + c.moveTo +
                        ";r.dispatchEvent(new Event('input'))"));
        EXPECT_TRUE(waitUntil([&] { return std::fabs(c.setting() - c.moved) < 1e-4f; }, 2.0)) << c.kind;
        // The first click of the two moves the thumb to the pointer; the
        // double-click then puts the default back.
        ASSERT_TRUE(pointerAt(range, 0.85, "click --repeat 2 --delay 60 1")) << c.kind;
        EXPECT_TRUE(waitUntil([&] { return std::fabs(c.setting() - c.initial) < 1e-4f; }, 2.0))
            << c.kind << " is at " << c.setting();
        EXPECT_EQ(text("document.querySelector('" + range + "').parentNode.querySelector('output').textContent"),
                  c.shownInitially);
    }
    // The settings card shows the same values.
    EXPECT_EQ(text("document.getElementById('val-retune').textContent"), "0 ms");
    EXPECT_EQ(text("document.getElementById('val-threshold').textContent"), "-18.0 dB");
}

TEST_F(MainPageRackTest, TheModuleChooserIsDrawnInThePageColours) {
    if (!haveXdotool()) GTEST_SKIP() << "xdotool is not installed";
    EXPECT_EQ(evaluateNumber(webView, "document.querySelectorAll('select').length"), 0) << "a native list opens light";
    ASSERT_TRUE(pointerAt("#add-kind", 0.5, "click 1"));
    ASSERT_TRUE(waitUntil([&] { return evaluateTrue(webView, "!document.getElementById('add-menu').hidden"); }, 2.0));
    // Dark behind light text, like the rest of the page.
    EXPECT_EQ(text("getComputedStyle(document.getElementById('add-menu')).backgroundColor"), "rgb(28, 32, 41)");
    EXPECT_EQ(text("getComputedStyle(document.querySelector('#add-menu li')).color"), "rgb(230, 233, 239)");
    EXPECT_EQ(text("Array.prototype.map.call(document.querySelectorAll('#add-menu li'),function(li){return li.dataset.kind;}).join()"),
              "TUNE,COMP,REVERB,SATURACJA,HALFTIME,MIX,METER");
    ASSERT_TRUE(pointerAt("#add-menu li[data-kind=HALFTIME]", 0.5, "click 1"));
    // The page hears the click a moment after the X server has sent it.
    EXPECT_TRUE(waitUntil([&] { return evaluateTrue(webView, "document.getElementById('add-menu').hidden"); }, 2.0));
    EXPECT_EQ(text("document.getElementById('add-kind').textContent"), "HALFTIME");
    rack().clear();
    ASSERT_TRUE(pointerAt("#add-btn", 0.5, "click 1"));
    ASSERT_TRUE(waitUntil([&] { return !rack().messages().empty(); }, 2.0));
    EXPECT_EQ(sentRack(), "TUNE,COMP,REVERB,HALFTIME");
    // Escape and a click elsewhere close it without choosing.
    ASSERT_TRUE(pointerAt("#add-kind", 0.5, "click 1"));
    ASSERT_TRUE(waitUntil([&] { return evaluateTrue(webView, "!document.getElementById('add-menu').hidden"); }, 2.0));
    ASSERT_TRUE(pointerAt("#key-big", 0.5, "click 1"));
    EXPECT_TRUE(waitUntil([&] { return evaluateTrue(webView, "document.getElementById('add-menu').hidden"); }, 2.0));
    EXPECT_EQ(text("document.getElementById('add-kind').textContent"), "HALFTIME");
}

struct TargetCase {
    const char *what;
    const char *setUp;     // script run on the page's default rack first
    const char *target;    // the pill chosen
    const char *rackSent;  // the rack the page sends then, or "nothing"
    const char *note;      // the start of what the page says, if anything
    bool warning;
};

TEST_F(MainPageRackTest, APlaybackTargetBringsInTheModuleItNeedsOrSaysWhyItCannot) {
    const TargetCase cases[] = {
        {"no METER", "", "phone", "TUNE,COMP,REVERB,METER", "Added METER at the end of the rack", false},
        {"METER switched off", "add('METER');power(3)", "spotify", "TUNE,COMP,REVERB,METER", "Switched METER on", false},
        {"METER on", "add('METER')", "youtube", "nothing", "", false},
        {"the original", "", "orig", "nothing", "", false},
        {"full rack", "for(var i=0;i<5;i++)add('MIX')", "apple", "nothing", "Playback simulation needs a METER module, and the rack is full", true},
    };
    for (const TargetCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Back to the rack and target the page starts with, the way a user would.
        ASSERT_TRUE(run(std::string("(function(){function add(k){document.getElementById('add-kind').value=k;"
                                    "document.getElementById('add-btn').click();}"
                                    "function power(i){document.querySelectorAll('#rack .power')[i].click();}"
                                    "document.querySelector('#targets [data-sim=orig]').click();"
                                    "while(document.querySelector('#rack .tools button[title=Remove]'))"
                                    "document.querySelector('#rack .tools button[title=Remove]').click();"
                                    "add('TUNE');add('COMP');add('REVERB');") +
                        c.setUp + "})()"));
        runFor(0.1);
        rack().clear();
        ASSERT_TRUE(run(std::string("document.querySelector('#targets [data-sim=") + c.target + "]').click()"));
        if (std::string(c.rackSent) != "nothing") waitUntil([&] { return !rack().messages().empty(); }, 2.0);
        runFor(0.1);
        EXPECT_EQ(sentRack(), c.rackSent);
        const std::string note = text("(function(n){return n.hidden?'':n.textContent;})(document.getElementById('target-note'))");
        if (*c.note == '\0') {
            EXPECT_EQ(note, "");
        } else {
            EXPECT_EQ(note.substr(0, std::string(c.note).size()), c.note) << note;
        }
        EXPECT_EQ(evaluateTrue(webView, "document.getElementById('target-note').classList.contains('warn')"), c.warning);
        EXPECT_TRUE(evaluateTrue(webView, std::string("document.querySelector('#targets .pill.active').dataset.sim==='") +
                                              c.target + "'"));
    }
    // The engine got the last layout the page sent: the full rack, no METER.
    EXPECT_TRUE(waitUntil([] { return gRackCount.load() == 8; }, 2.0));
}

}  // namespace
