// The meter feed end to end: audio rendered through the plug-in reaches the
// page's meter callback up to 25 times a second, with the engine's readings,
// each reading once, and only while the editor can be seen; a clamped output
// arrives as a clip, and the main page names the notes the engine sends.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "bridge/meter_feed.h"
#include "tools/unit_loader/hosted_unit.h"
#include "tools/live/realtime_render.h"
#include "formats/au/factory.h"
#include "formats/au/note_export.h"
#include "tests/support/test_signals.h"
#include "tests/unit/editor/editor_fixture.h"

namespace {

constexpr double kRate = 44100.0;
constexpr uint32_t kBlock = 512;

// The plug-in of this process, driven as a host drives it.
class InProcessPlugIn {
public:
    InProcessPlugIn() {
        bundle_.factory = &OrvelinVarovAUFactory;
        unit_ = std::make_unique<HostedUnit>(bundle_);
        std::string error;
        prepared_ = render_.prepare(*unit_, kRate, kBlock, error);
    }
    ~InProcessPlugIn() { unit_->uninitialize(); }
    InProcessPlugIn(const InProcessPlugIn &) = delete;
    InProcessPlugIn &operator=(const InProcessPlugIn &) = delete;

    bool prepared() const { return prepared_; }

    void play(double seconds, double amplitude, double hertz) {
        std::vector<float> in(kBlock), outLeft(kBlock), outRight(kBlock);
        const auto blocks = static_cast<int>(seconds * kRate / kBlock);
        for (int b = 0; b < blocks; ++b) {
            for (uint32_t i = 0; i < kBlock; ++i) {
                in[i] = sineSample(hertz, kRate, phase_++, amplitude);
            }
            render_.process(in.data(), in.data(), outLeft.data(), outRight.data(), kBlock);
            OrvelinVarovNoteEvent events[8];
            const int32_t count = OrvelinVarovReadNoteEvents(unit_->unit(), events, 8, sizeof events[0]);
            for (int32_t e = 0; e < std::min(count, 8); ++e) {
                if (events[e].velocity > 0) notesSent.push_back(events[e].note);
            }
        }
    }

    // The note-ons the engine sent, as midi_out and orvelin-render --midi give them.
    std::vector<int> notesSent;

private:
    LoadedBundle bundle_;
    std::unique_ptr<HostedUnit> unit_;
    RealtimeRender render_;
    bool prepared_ = false;
    double phase_ = 0;
};

void onlyTuneInTheRack() {
    gRackSlots[0].kind.store(static_cast<int32_t>(RackKind::Tune));
    gRackSlots[0].active.store(true);
    for (int s = 1; s < kMaxRackSlots; ++s) gRackSlots[s].kind.store(0);
    gRackCount.store(1);
}

// The meter object the feed would send now, as the page's JSON of it.
std::string currentReadingJson(WebKitWebView *webView) {
    MeterFeedState state;
    const std::optional<std::string> line = meterFeedTick(state, gDsp);
    if (!line) return "nothing";
    const std::string call = "__onNativeDspMeter(";
    const size_t open = line->rfind(call) + call.size();
    const std::string object = line->substr(open, line->rfind(");") - open);
    return evaluateText(webView, "JSON.stringify(" + object + ")");
}

class MeterFeedToPageTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        onlyTuneInTheRack();
        ASSERT_TRUE(plugIn.prepared());
        // The page's own script wraps the callback the page script defined,
        // to keep every reading it is given.
        const char *recorder =
            "<script>var feed=window.__onNativeDspMeter;window.received=[];"
            "window.__onNativeDspMeter=function(m){window.received.push(m);return feed(m);};</script>";
        ASSERT_TRUE(loadFixture(webView, fixturePage("TUNE", "<div id=root></div>", recorder)));
    }
    double received() { return evaluateNumber(webView, "window.received.length"); }
    std::string last(const std::string &expression) {
        return evaluateText(webView, "String(window.received[window.received.length-1]." + expression + ")");
    }

    InProcessPlugIn plugIn;
};

TEST_F(MeterFeedToPageTest, ASungNoteReachesThePageWithTheEngineReadings) {
    plugIn.play(1.0, 0.5, 440.0);
    ASSERT_TRUE(waitUntil([&] { return last("noteName") == "A4"; }, 3.0)) << last("noteName");
    runFor(0.15);
    // Rendering has stopped, so the engine's readings stay put: what the page
    // got last is what the engine reads now.
    EXPECT_EQ(evaluateText(webView, "JSON.stringify(window.received[window.received.length-1])"),
              currentReadingJson(webView));
    EXPECT_EQ(evaluateText(webView, "Object.keys(window.received[window.received.length-1]).join()"),
              "peakDb,rmsDb,grDb,peakL,peakR,clip,phaseCorr,noteName,cents,rawMidi,targetMidi,bands");
    EXPECT_EQ(last("clip"), "false");
    // The tune module shapes the level a little; the sine was at -6 dB.
    EXPECT_GT(std::stod(last("peakDb")), -12.0);
    EXPECT_LT(std::stod(last("peakDb")), 0.0);
    EXPECT_EQ(last("peakL"), last("peakR"));
    EXPECT_NEAR(std::stod(last("phaseCorr")), 1.0, 0.01);
    EXPECT_EQ(last("targetMidi"), "69");
    EXPECT_NEAR(std::stod(last("rawMidi")), 69.0, 0.2);
    EXPECT_EQ(last("bands.length"), "8");
    // The level display of a live-effect page shows it.
    EXPECT_EQ(evaluateText(webView, "getComputedStyle(document.getElementById('ov-live-dot')).backgroundColor"),
              "rgb(16, 185, 129)");
    EXPECT_EQ(evaluateText(webView, "document.getElementById('ov-live-db').textContent").rfind("LIVE IN ", 0), 0u);
}

TEST_F(MeterFeedToPageTest, ChangingReadingsComeTwentyFiveTimesASecondAndReadingsThatStayPutOnce) {
    plugIn.play(0.5, 0.5, 440.0);
    ASSERT_TRUE(waitUntil([&] { return received() > 0; }, 3.0));
    const double before = received();
    // A level that never settles, a block at a time: every tick has a new reading.
    const gint64 end = g_get_monotonic_time() + G_USEC_PER_SEC;
    for (double amplitude = 0.2; g_get_monotonic_time() < end; amplitude = amplitude > 0.6 ? 0.2 : amplitude + 0.05) {
        plugIn.play(0.012, amplitude, 440.0);
        runFor(0.01);
    }
    // A stalled feed sends nothing; a feed not held to its timer sends far more.
    EXPECT_GE(received() - before, 10);
    EXPECT_LE(received() - before, 30);
    // Rendering has stopped: the page has the reading, and it is not sent again.
    runFor(0.1);
    const double settled = received();
    runFor(0.5);
    EXPECT_EQ(received(), settled);
}

TEST_F(MeterFeedToPageTest, AnEditorNobodyCanSeeIsSentNothing) {
    plugIn.play(0.5, 0.5, 440.0);
    ASSERT_TRUE(waitUntil([&] { return received() > 0; }, 3.0));
    gtk_widget_hide(window);
    ASSERT_TRUE(waitUntil([&] { return !gtk_widget_get_mapped(GTK_WIDGET(webView)); }, 2.0));
    runFor(0.1);
    const double hidden = received();
    for (int i = 0; i < 20; ++i) {
        plugIn.play(0.012, 0.2 + 0.02 * i, 440.0);
        runFor(0.02);
    }
    EXPECT_EQ(received(), hidden);
    // Shown again, the page gets the reading of now.
    gtk_widget_show(window);
    EXPECT_TRUE(waitUntil([&] { return received() > hidden; }, 3.0));
}

TEST_F(MeterFeedToPageTest, WhenTheSignalStopsOneLastReadingGoesOutThenNothing) {
    plugIn.play(0.5, 0.5, 440.0);
    ASSERT_TRUE(waitUntil([&] { return received() > 0; }, 3.0));
    // Silence until the engine reports no level and no held pitch.
    ASSERT_TRUE(waitUntil([&] {
        plugIn.play(0.1, 0.0, 440.0);
        return gDsp.peakDb.load() <= -84.0f && gDsp.noteMidi.load() < 24;
    }, 5.0));
    ASSERT_TRUE(waitUntil([&] { return last("noteName").empty() && std::stod(last("peakDb")) <= -84.0; }, 2.0));
    const double after = received();
    runFor(0.3);
    EXPECT_EQ(received(), after);
    EXPECT_EQ(evaluateText(webView, "document.getElementById('ov-live-db').textContent"), "LIVE AUDIO: STANDBY");
}

TEST_F(MeterFeedToPageTest, AnOutputClampedAtFullScaleReachesThePageAsAClip) {
    plugIn.play(0.5, 0.5, 440.0);
    ASSERT_TRUE(waitUntil([&] { return received() > 0; }, 3.0));
    runFor(0.15);
    EXPECT_EQ(last("clip"), "false");
    // Twice full scale in: the engine clamps what comes out.
    plugIn.play(0.2, 2.0, 440.0);
    ASSERT_TRUE(waitUntil([&] { return last("clip") == "true"; }, 3.0)) << last("peakL") << " " << last("peakR");
    EXPECT_EQ(last("peakL"), "1");
    EXPECT_EQ(gDsp.peakL.load(), 1.0f);
}

// The bundle's page hears the plug-in: its strip names the notes the engine
// sends, moved by the transposition set on the page.
class MainPageHearsThePlugInTest : public EditorTest {
protected:
    std::string shown() { return evaluateText(webView, "document.getElementById('phrase-notes').textContent"); }
};

TEST_F(MainPageHearsThePlugInTest, TheStripNamesTheNotesTheEngineSends) {
    ASSERT_TRUE(evaluate(webView, "var t=document.getElementById('transpose');t.value=12;"
                                  "t.dispatchEvent(new Event('input',{bubbles:true}))"));
    ASSERT_TRUE(waitUntil([&] { return gDsp.transposeSt.load() == 12.0f; }, 3.0)) << "the page's settings did not arrive";
    InProcessPlugIn plugIn;
    ASSERT_TRUE(plugIn.prepared());
    plugIn.play(0.6, 0.5, 164.81);  // E3
    runFor(0.3);
    ASSERT_TRUE(waitUntil([&] {
        plugIn.play(0.1, 0.0, 440.0);
        return gDsp.noteMidi.load() < 0;
    }, 5.0));
    ASSERT_EQ(plugIn.notesSent, std::vector<int>{64});
    EXPECT_TRUE(waitUntil([&] { return shown() == meterNoteName(64); }, 3.0)) << shown();
}

TEST(MeterFeedBeforeThePage, EditorsOpenedDuringPlaybackShowTheReadings) {
    LiveState saved = LiveState::capture();
    onlyTuneInTheRack();
    {
        InProcessPlugIn plugIn;
        ASSERT_TRUE(plugIn.prepared());
        plugIn.play(1.0, 0.5, 440.0);
        // Ticks begin before the page exists; the page still shows the level
        // once it is up, in each of two editors, from the one settings block.
        GtkWidget *windows[2];
        WebKitWebView *webViews[2];
        for (int i = 0; i < 2; ++i) {
            GtkWidget *view = orvelinVarovAUCocoaViewForAudioUnit(testCore(), nullptr, 960, 640);
            webViews[i] = hostViewWebView(ORVELIN_VAROV_AU_HOST_VIEW(view));
            windows[i] = showInWindow(view, 976, 656);
        }
        for (WebKitWebView *webView : webViews) {
            EXPECT_TRUE(waitUntil([&] { return evaluateText(webView, "document.getElementById('note')&&document.getElementById('note').textContent") == "A4"; }, 20.0));
            EXPECT_NE(evaluateText(webView, "document.getElementById('level-text').textContent"), "-- dB");
        }
        for (GtkWidget *window : windows) gtk_widget_destroy(window);
    }
    saved.restore();
}

}  // namespace
