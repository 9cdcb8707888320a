// The editor as a host meets it: the built bundle loaded with dlopen, the
// view factory found through the view-factory property, the page's settings
// reaching the one settings block of the bundle's core, and the core's meters
// reaching the page. Nothing of the plug-in is linked into this program.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tools/unit_loader/bundle_loader.h"
#include "tools/live/editor_view_request.h"
#include "tools/unit_loader/hosted_unit.h"
#include "tools/live/realtime_render.h"
#include "formats/au/orvelin_entries.h"
#include "tests/support/test_signals.h"
#include "tests/support/webkit_test_support.h"

namespace {

constexpr double kRate = 44100.0;
constexpr uint32_t kBlock = 512;

class BundleEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(loadBundle(ORVELIN_TEST_BUNDLE, bundle, error)) << error;
        unit = std::make_unique<HostedUnit>(bundle);
        ASSERT_TRUE(render.prepare(*unit, kRate, kBlock, error)) << error;
        ASSERT_TRUE(findEditorViewFactory(*unit, editor, error)) << error;
    }
    void TearDown() override {
        if (window != nullptr) gtk_widget_destroy(window);
        if (unit) unit->uninitialize();
    }

    // Shows the editor and waits for its page.
    void open() {
        auto *view = static_cast<GtkWidget *>(editor.factory->uiViewForAudioUnit(unit->unit(), 640, 480));
        ASSERT_NE(view, nullptr);
        window = showInWindow(view, 976, 656);
        webView = WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(view)));
        ASSERT_TRUE(waitUntil([&] { return evaluateTrue(webView, "document.readyState==='complete'&&document.getElementById('key-big')"); }, 20.0));
    }

    // Plays a sine through the bundle's plug-in; returns the output's largest
    // difference from the input.
    double play(double seconds, double amplitude) {
        std::vector<float> in(kBlock), outLeft(kBlock), outRight(kBlock);
        double largest = 0;
        for (int b = 0; b < static_cast<int>(seconds * kRate / kBlock); ++b) {
            for (uint32_t i = 0; i < kBlock; ++i) {
                in[i] = sineSample(440.0, kRate, phase++, amplitude);
            }
            render.process(in.data(), in.data(), outLeft.data(), outRight.data(), kBlock);
            for (uint32_t i = 0; i < kBlock; ++i) largest = std::max(largest, static_cast<double>(std::fabs(outLeft[i] - in[i])));
        }
        return largest;
    }

    LoadedBundle bundle;
    std::unique_ptr<HostedUnit> unit;
    RealtimeRender render;
    EditorViewFactory editor;
    GtkWidget *window = nullptr;
    WebKitWebView *webView = nullptr;
    double phase = 0;
};

TEST_F(BundleEditorTest, TheViewFactoryIsTheOneThePropertyNames) {
    EXPECT_EQ(editor.className, "OrvelinVarovAUCocoaView");
    EXPECT_EQ(editor.bundle.library, bundle.library);
    EXPECT_EQ(editor.factory->interfaceVersion(), 0u);
    EXPECT_STREQ(editor.factory->description(), "ORVELIN Audio Unit UI");
    open();
    EXPECT_STREQ(G_OBJECT_TYPE_NAME(gtk_bin_get_child(GTK_BIN(window))), "OrvelinVarovAUHostView");
    EXPECT_STREQ(G_OBJECT_TYPE_NAME(webView), "OrvelinVarovAUWebView");
    EXPECT_EQ(evaluateText(webView, "window.__ORVELIN_ENV"), "au");
}

TEST_F(BundleEditorTest, ThePageDrivesTheEngineOfTheBundleAndShowsItsMeters) {
    open();
    // The page sends its rack (TUNE, COMP, REVERB) and settings as it starts;
    // the effected sound differs from the input.
    runFor(0.3);
    EXPECT_GT(play(0.5, 0.5), 0.05);
    EXPECT_TRUE(waitUntil([&] { return evaluateText(webView, "document.getElementById('level-text').textContent") != "-- dB"; }))
        << "the page's meters did not move";
    EXPECT_TRUE(waitUntil([&] { return evaluateText(webView, "document.getElementById('note').textContent") == "A4"; }));

    // A/B in the page bypasses the plug-in of this very bundle.
    ASSERT_TRUE(evaluate(webView, "document.getElementById('ab-btn').click()"));
    EXPECT_TRUE(waitUntil([&] { return play(0.05, 0.5) == 0.0; }, 2.0)) << "the page's bypass did not reach the engine";
}

TEST_F(BundleEditorTest, EveryRequestMakesANewView) {
    GtkWidget *first = GTK_WIDGET(g_object_ref_sink(editor.factory->uiViewForAudioUnit(unit->unit(), 960, 640)));
    GtkWidget *second = GTK_WIDGET(g_object_ref_sink(editor.factory->uiViewForAudioUnit(nullptr, 1, 1)));
    EXPECT_NE(first, second);
    gtk_widget_destroy(first);
    gtk_widget_destroy(second);
    g_object_unref(first);
    g_object_unref(second);
}

}  // namespace
