// The bundle page's meters in a real WebKit: what a reading changes in the
// document (only the meters, only by transform and only when something
// changed, since every change costs the web process a frame), what the
// canvases of the level bars and the bands show (and that drawing them a part
// at a time gives the picture drawn whole), how the levels fall between
// readings and then rest, the tuner reading the way a singer needs it, and
// the clip light holding a clip.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "bridge/meter_feed.h"
#include "tests/unit/editor/editor_fixture.h"

namespace {

// Numbers change at most every 0.6 s; the meters draw up to 30 frames a second.
constexpr double kDrawn = 0.8;
// A level falls 24 dB a second: from -6 dB to below the bottom of the scale
// (-60 dB) takes 2.25 s.
constexpr double kFallen = 3.0;

std::string reading(const std::string &peakDb, const std::string &cents, const std::string &band) {
    return "{peakDb:" + peakDb + ",rmsDb:-18.2,grDb:-3.46,peakL:0.5,peakR:0.25,phaseCorr:0.988,noteName:'A3',cents:" +
           cents + ",rawMidi:57.31,targetMidi:57,bands:[" + band + ",0.125,0.25,0.375,0.5,0.625,0.75,0.875]}";
}

class MainPageMetersTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        if (HasFatalFailure()) return;
        // Every change to the document from here on, with what a style or
        // class attribute held before.
        ASSERT_TRUE(evaluate(webView,
                             "window.changes=[];new MutationObserver(function(list){list.forEach(function(r){"
                             "window.changes.push({type:r.type,target:r.target.nodeType===1?r.target:r.target.parentNode,"
                             "attribute:r.attributeName,old:r.oldValue});});}).observe(document,{subtree:true,"
                             "childList:true,attributes:true,attributeOldValue:true,characterData:true});"));
    }

    void feed(const std::string &object) {
        ASSERT_TRUE(evaluate(webView, "window.__onNativeDspMeter(" + object + ")"));
    }
    void feedAndDraw(const std::string &object, const std::string &centsShown) {
        feed(object);
        ASSERT_TRUE(waitUntil([&] { return text("cents") == centsShown; }, 3.0)) << text("cents");
        runFor(kDrawn);
    }
    std::string text(const char *id) {
        return evaluateText(webView, std::string("document.getElementById('") + id + "').textContent");
    }
    // A reading through the line the meter feed builds from it.
    void feedThroughTheLine(MeterFeedState &state, const OrvelinVarovMeters &m, bool targetFromMidi = false) {
        const std::optional<std::string> line = meterFeedLine(state, m, targetFromMidi);
        ASSERT_TRUE(line);
        ASSERT_TRUE(evaluate(webView, *line));
    }
    bool clipLit() { return evaluateText(webView, "String(document.getElementById('clip-light').classList.contains('lit'))") == "true"; }
    // With the real pointer (the window sits at the screen's corner).
    bool click(const char *id) {
        const std::string rect = std::string("document.getElementById('") + id + "').getBoundingClientRect()";
        const double x = evaluateNumber(webView, "(function(r){return r.left+r.width/2;})(" + rect + ")");
        const double y = evaluateNumber(webView, "(function(r){return r.top+r.height/2;})(" + rect + ")");
        if (std::isnan(x) || std::isnan(y)) return false;
        return xdotool("mousemove --sync " + std::to_string(std::lround(x)) + " " + std::to_string(std::lround(y)) + " click 1");
    }
    double changes() { return evaluateNumber(webView, "window.changes.length"); }
    double framesDrawn() { return evaluateNumber(webView, "window.__orvelinMeterFrames"); }
    // How far up the left bar's gradient shows, 0 to 1: the rows the covers
    // leave clear from the bottom, in the middle of the left bar.
    double leftLevel() {
        return evaluateNumber(webView,
                              "(function(){var c=document.getElementById('level-covers'),n=0,"
                              "d=c.getContext('2d').getImageData(Math.floor(c.width/4),0,1,c.height).data;"
                              "while(n<c.height&&d[4*(c.height-1-n)+3]===0)n++;return n/c.height;})()");
    }
    // How far the left peak mark stands above the bottom, in CSS pixels.
    double leftPeakMark() {
        return evaluateNumber(webView,
                              "(function(){var c=document.getElementById('level-peaks'),y=c.height-1,"
                              "d=c.getContext('2d').getImageData(Math.floor(c.width/4),0,1,c.height).data;"
                              "while(y>=0&&d[4*y+3]<128)y--;return (c.height-1-y)*c.offsetHeight/c.height;})()");
    }
    // The height of each band, in CSS pixels: the rows drawn in its middle.
    std::vector<double> bandHeights() {
        std::vector<double> heights;
        for (int band = 0; band < 8; ++band) {
            heights.push_back(evaluateNumber(
                webView, "(function(i){var c=document.getElementById('band-bars'),x=Math.floor((i+0.5)*c.width/8),"
                         "d=c.getContext('2d').getImageData(x,0,1,c.height).data,n=0;"
                         "for(var y=0;y<c.height;y++)if(d[4*y+3]>=128)n++;return n*c.offsetHeight/c.height;})(" +
                             std::to_string(band) + ")"));
        }
        return heights;
    }
    // Keeps every pixel of the meter canvases, for differingPixels.
    void keepCanvasPixels() {
        ASSERT_TRUE(evaluate(webView, "window.keptPixels=" + std::string(kCanvasPixels)));
    }
    // How many pixels of the meter canvases differ from those kept, or NaN
    // when the canvases changed their sizes.
    double differingPixels() {
        return evaluateNumber(webView, "(function(now,kept){var n=0;for(var c=0;c<now.length;c++){"
                                       "if(now[c].length!==kept[c].length)return NaN;"
                                       "for(var i=0;i<now[c].length;i+=4)if(now[c][i]!==kept[c][i]||now[c][i+1]!==kept[c][i+1]||"
                                       "now[c][i+2]!==kept[c][i+2]||now[c][i+3]!==kept[c][i+3])n++;}return n;})(" +
                                           std::string(kCanvasPixels) + ",window.keptPixels)");
    }
    static constexpr const char *kCanvasPixels =
        "['level-covers','level-peaks','band-bars'].map(function(id){var c=document.getElementById(id);"
        "return c.getContext('2d').getImageData(0,0,c.width,c.height).data;})";
    void resizeTo(int width, int height) {
        gtk_window_resize(GTK_WINDOW(window), width, height);
        ASSERT_TRUE(waitUntil([&] { return evaluateNumber(webView, "window.innerWidth") == width; }, 5.0));
        runFor(0.3);
    }
    void forgetChanges() { ASSERT_TRUE(evaluate(webView, "window.changes=[]")); }
};

TEST_F(MainPageMetersTest, AReadingLikeTheLastChangesNothing) {
    feedAndDraw(reading("-6.0", "-12.0", "0.4"), "+12 ct");
    forgetChanges();
    const double frames = framesDrawn();
    feed(reading("-6.0", "-12.0", "0.4"));
    runFor(kDrawn);
    EXPECT_EQ(changes(), 0);
    EXPECT_EQ(framesDrawn(), frames);
}

TEST_F(MainPageMetersTest, AChangedReadingMovesOnlyMeterPartsAndOnlyByTransform) {
    feedAndDraw(reading("-6.0", "-12.0", "0.4"), "+12 ct");
    forgetChanges();
    feed("{peakDb:-20.5,rmsDb:-30.1,grDb:-9.1,peakL:0.09,peakR:0.8,phaseCorr:-0.4,noteName:'C4',cents:22.0,"
         "rawMidi:59.78,targetMidi:60,bands:[0.9,0.8,0.7,0.6,0.5,0.4,0.3,0.2]}");
    ASSERT_TRUE(waitUntil([&] { return text("cents") == "-22 ct"; }, 3.0)) << text("cents");
    runFor(kDrawn);
    EXPECT_GT(changes(), 10);
    EXPECT_EQ(evaluateText(webView,
                           "window.changes.filter(function(c){return !c.target.closest('#meter-panel');})"
                           ".map(function(c){return c.target.outerHTML.slice(0,80);}).join('\\n')"),
              "");
    // A style may differ in its transform alone: sizes and offsets would lay
    // out and repaint the panel.
    EXPECT_EQ(evaluateText(webView,
                           "(function(){function rest(css){var d=document.createElement('div');d.style.cssText=css||'';"
                           "d.style.removeProperty('transform');return d.style.cssText;}"
                           "return window.changes.filter(function(c){return c.attribute==='style'&&"
                           "rest(c.old)!==rest(c.target.getAttribute('style'));})"
                           ".map(function(c){return c.target.id+': '+c.old+' -> '+c.target.getAttribute('style');}).join('\\n');})()"),
              "");
    EXPECT_EQ(text("level-text"), "-20.5 dB");
    EXPECT_EQ(text("note"), "C4");
}

TEST_F(MainPageMetersTest, TheTunerShowsHowFarTheVoiceIsFromTheNote) {
    // The feed's cents are the correction: a voice 31 cents sharp needs -31.
    struct Case {
        const char *cents;
        const char *shown;
        int side;  // of the needle against the centre of its track
    };
    const Case cases[] = {
        {"-31.0", "+31 ct", +1},
        {"31.0", "-31 ct", -1},
        {"-80.0", "+80 ct", +1},  // beyond the track: the needle stays at its sharp end
        {"0.0", "+0 ct", 0},
    };
    for (const Case &c : cases) {
        feed(reading("-6.0", c.cents, "0.4"));
        ASSERT_TRUE(waitUntil([&] { return text("cents") == c.shown; }, 3.0)) << c.cents << ": " << text("cents");
        runFor(kDrawn);
        const double offset = evaluateNumber(
            webView, "(function(){var n=document.getElementById('needle').getBoundingClientRect();"
                     "var t=document.getElementById('needle').parentNode.getBoundingClientRect();"
                     "return (n.left+n.width/2)-(t.left+t.width/2);})()");
        if (c.side == 0) {
            EXPECT_NEAR(offset, 0.0, 1.0) << c.cents;
        } else {
            EXPECT_GT(offset * c.side, 20.0) << c.cents;
        }
    }
}

// While held MIDI notes choose the note, the tuner says so before its name,
// in a tag that takes no room from the rest of the tuner: its box, the cents
// beside it (lined up on its baseline) and the tuner's height stay put.
TEST_F(MainPageMetersTest, TheTunerSaysWhenMidiChoseTheNote) {
    struct Step {
        const char *what;
        int noteMidi;  // -1: silence
        bool targetFromMidi;
        const char *shown;
    };
    const Step steps[] = {
        {"key and scale choose", 57, false, "A3"},
        {"a held MIDI note", 57, true, "MIDI A3"},
        {"a wider name", 61, true, "MIDI C#4"},
        {"the note released", 61, false, "C#4"},
        {"held again", 69, true, "MIDI A4"},
        {"the voice stops under it", -1, true, "--"},
    };
    const std::string boxes =
        "['note','cents'].map(function(id){var r=document.getElementById(id).getBoundingClientRect();"
        "return id+' '+[r.left,r.top,r.width,r.height].join(',');}).join(' | ')+' | tuner height '+"
        "document.querySelector('.tuner').getBoundingClientRect().height+' | a character '+"
        "document.querySelector('#note .cell').getBoundingClientRect().width";
    std::string firstBoxes;
    MeterFeedState state;
    for (const Step &s : steps) {
        OrvelinVarovMeters m{};
        m.peakDb = s.noteMidi < 0 ? kSilenceDb : -6.0f;
        m.rmsDb = s.noteMidi < 0 ? kSilenceDb : -18.0f;
        m.phaseCorr = 1.0f;
        m.noteMidi = s.noteMidi;
        m.targetMidi = s.noteMidi;
        m.cents = -12.0f;
        feedThroughTheLine(state, m, s.targetFromMidi);
        ASSERT_TRUE(waitUntil([&] { return text("note") == s.shown; }, 3.0)) << s.what << ": " << text("note");
        runFor(kDrawn);
        const bool tagged = std::string(s.shown).rfind("MIDI ", 0) == 0;
        EXPECT_EQ(evaluateText(webView, "getComputedStyle(document.querySelector('#note .tag')).display") != "none",
                  tagged)
            << s.what;
        if (firstBoxes.empty()) firstBoxes = evaluateText(webView, boxes);
        EXPECT_EQ(evaluateText(webView, boxes), firstBoxes) << s.what;
    }
}

TEST_F(MainPageMetersTest, WhenTheSignalStopsTheMetersFallAndNothingRunsAfter) {
    feedAndDraw(reading("-6.0", "-12.0", "0.4"), "+12 ct");
    feed("{peakDb:-96.0,rmsDb:-96.0,grDb:0.00,peakL:0.0000,peakR:0.0000,phaseCorr:1.000,noteName:'',cents:0.0,"
         "rawMidi:0.00,targetMidi:57,bands:[0,0,0,0,0,0,0,0]}");
    ASSERT_TRUE(waitUntil([&] { return text("level-text") == "-- dB" && text("note") == "--"; }, 3.0));
    runFor(kFallen);
    EXPECT_EQ(leftLevel(), 0.0);
    EXPECT_EQ(leftPeakMark(), 0.0);
    forgetChanges();
    const double frames = framesDrawn();
    runFor(1.0);
    EXPECT_EQ(changes(), 0);
    EXPECT_EQ(framesDrawn(), frames);
}

// A level rises at once and falls smoothly, a step each frame, with no
// reading in between; the peak mark holds the loudest peak that came between
// two frames, even one no frame showed.
TEST_F(MainPageMetersTest, LevelsRiseAtOnceAndFallFrameByFrame) {
    const std::string loud =
        "{peakDb:-1.0,rmsDb:-6.0,grDb:0,peakL:0.89,peakR:0.89,phaseCorr:1,noteName:'A3',cents:-5.0,rawMidi:57,"
        "targetMidi:57,bands:[0,0,0,0,0,0,0,0]}";
    const std::string quiet =
        "{peakDb:-40.0,rmsDb:-46.0,grDb:0,peakL:0.01,peakR:0.01,phaseCorr:1,noteName:'A3',cents:-6.0,rawMidi:57,"
        "targetMidi:57,bands:[0,0,0,0,0,0,0,0]}";
    feedAndDraw(quiet, "+6 ct");
    runFor(kFallen);
    const double restingLevel = leftLevel();
    const double restingMark = leftPeakMark();
    // A loud reading and at once a quiet one, before any frame: the mark
    // shows the loud peak, the level the quiet one.
    ASSERT_TRUE(evaluate(webView, "window.__onNativeDspMeter(" + loud + ");window.__onNativeDspMeter(" + quiet + ")"));
    ASSERT_TRUE(waitUntil([&] { return leftPeakMark() > restingMark + 100; }, 1.0)) << leftPeakMark();
    EXPECT_NEAR(leftLevel(), restingLevel, 1e-3);
    runFor(kFallen);
    // A loud reading lifts the level at once; after a quiet one it comes
    // down by steps, a frame at a time.
    feed(loud);
    ASSERT_TRUE(waitUntil([&] { return leftLevel() > 0.85; }, 1.0)) << leftLevel();
    feed(quiet);
    std::vector<double> levels;
    for (int i = 0; i < 12; ++i) {
        runFor(0.1);
        levels.push_back(leftLevel());
    }
    int steps = 0;
    for (size_t i = 1; i < levels.size(); ++i) {
        EXPECT_LE(levels[i], levels[i - 1] + 1e-9) << "at " << i;
        if (levels[i] < levels[i - 1]) ++steps;
    }
    EXPECT_GE(steps, 8) << "the level fell in fewer steps than the frames it had";
    runFor(kFallen);
    EXPECT_NEAR(leftLevel(), restingLevel, 1e-3);
    EXPECT_NEAR(leftPeakMark(), restingMark, 0.5);
}

TEST_F(MainPageMetersTest, TheClipLightHoldsAFullScaleReadingUntilClicked) {
    if (!haveXdotool()) GTEST_SKIP() << "xdotool is not installed";
    struct Step {
        const char *what;
        float peakL;
        float peakR;
        bool clickFirst;
        bool lit;
    };
    const Step steps[] = {
        {"-0.1 dBFS on both sides", 0.98855f, 0.98855f, false, false},
        {"full scale on the left", 1.0f, 0.5f, false, true},
        {"quiet after it", 0.5f, 0.25f, false, true},
        {"quiet again", 0.4f, 0.3f, false, true},
        {"a click clears it", 0.4f, 0.35f, true, false},
        {"full scale on the right", 0.5f, 1.0f, false, true},
    };
    MeterFeedState state;
    int step = 0;
    for (const Step &s : steps) {
        if (s.clickFirst) {
            ASSERT_TRUE(click("clip-light")) << s.what;
        }
        OrvelinVarovMeters m{};
        m.peakDb = 20.0f * std::log10(std::max(s.peakL, s.peakR));
        m.rmsDb = -18.0f;
        m.peakL = s.peakL;
        m.peakR = s.peakR;
        m.phaseCorr = 1.0f;
        m.noteMidi = 57;
        m.targetMidi = 57;
        m.cents = static_cast<float>(++step);  // a new reading every step, shown in the cents
        feedThroughTheLine(state, m);
        const std::string cents = "-" + std::to_string(step) + " ct";
        ASSERT_TRUE(waitUntil([&] { return text("cents") == cents; }, 3.0)) << s.what << ": " << text("cents");
        EXPECT_EQ(clipLit(), s.lit) << s.what;
    }
}

// Each band is as tall as its reading (two pixels at the least), out of the
// 50 pixels inside the box.
TEST_F(MainPageMetersTest, TheBandsStandAsHighAsTheirReadings) {
    feedAndDraw(reading("-6.0", "-12.0", "0"), "+12 ct");
    const std::vector<double> heights = bandHeights();
    const double expected[] = {2, 6, 13, 19, 25, 31, 38, 44};
    for (int band = 0; band < 8; ++band) EXPECT_NEAR(heights[band], expected[band], 1.1) << "band " << band;
}

// The canvases are drawn a part at a time: what changed, in whole device
// pixels. At the scale that fits the page into a 960 × 640 window (0.975, so
// that edges fall between pixels), the picture after many such frames is the
// one drawn whole, as a resize draws it.
TEST_F(MainPageMetersTest, DrawingAPartAtATimeGivesThePictureDrawnWhole) {
    resizeTo(960, 640);
    const char *readings[] = {
        // Near full scale: the covers are shorter than their corners.
        "{peakDb:-0.1,rmsDb:-0.2,grDb:-1.0,peakL:0.99,peakR:0.98,phaseCorr:1,noteName:'A3',cents:-4.0,rawMidi:57,"
        "targetMidi:57,bands:[1,0.9,0.8,0.7,0.6,0.5,0.4,0.3]}",
        "{peakDb:-1.0,rmsDb:-6.0,grDb:-7.5,peakL:0.89,peakR:0.5,phaseCorr:0.6,noteName:'A3',cents:-5.0,rawMidi:57,"
        "targetMidi:57,bands:[0.9,0.1,0.7,0.3,0.5,0.35,0.2,0.05]}",
        "{peakDb:-9.0,rmsDb:-20.0,grDb:-2.5,peakL:0.35,peakR:0.3,phaseCorr:-0.3,noteName:'A3',cents:-8.0,rawMidi:57,"
        "targetMidi:57,bands:[0.4,0.6,0.2,0.8,0.15,0.5,0.45,0.3]}",
        "{peakDb:-3.0,rmsDb:-12.0,grDb:-4.0,peakL:0.5,peakR:0.7,phaseCorr:0.9,noteName:'A3',cents:-3.0,rawMidi:57,"
        "targetMidi:57,bands:[0.6,0.55,0.5,0.2,0.33,0.21,0.6,0.1]}",
    };
    for (const char *r : readings) {
        feed(r);
        runFor(0.15);
    }
    runFor(0.4);  // partly fallen
    keepCanvasPixels();
    resizeTo(961, 641);
    EXPECT_TRUE(std::isnan(differingPixels())) << "the canvases kept their sizes at another scale";
    resizeTo(960, 640);
    EXPECT_EQ(differingPixels(), 0) << "a part drawn again differs from the picture drawn whole";
}

}  // namespace
