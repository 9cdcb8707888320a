// An editor as a host shows it, in one process with the static core, so that
// tests can watch the settings block the page drives and render through the
// plug-in themselves.
#pragma once

#include <gtest/gtest.h>

#include "bridge/plugin_windows.h"
#include "editor/editor_view.h"
#include "editor/view_factory.h"
#include "engine/meter_scale.h"
#include "formats/au/core_interface.h"
#include "tests/unit/bridge/live_state.h"
#include "tests/support/webkit_test_support.h"

// The core's table, pointed at the built bundle's pages.
inline const OrvelinCoreInterface &testCore() {
    static const OrvelinCoreInterface core = makeCoreInterface(ORVELIN_TEST_RESOURCES);
    return core;
}

// A host view made by the view factory, in a window whose client area is
// 976 × 656 (the page's 960 × 640 plus the fit margin), with the bundle's page
// loaded. The settings block and rack are put back after each test.
class EditorTest : public LiveStateTest {
protected:
    void SetUp() override {
        LiveStateTest::SetUp();
        silenceTheMeters();
        GtkWidget *widget = orvelinVarovAUCocoaViewForAudioUnit(testCore(), nullptr, 300, 200);
        ASSERT_NE(widget, nullptr);
        view = ORVELIN_VAROV_AU_HOST_VIEW(widget);
        webView = hostViewWebView(view);
        // The page is settled once its first settings have gone out.
        MessageRecorder settings(contentManager(), "dspParam");
        window = showInWindow(widget, 976, 656);
        ASSERT_TRUE(waitUntil([&] { return !settings.messages().empty(); }, 20.0)) << "the bundle's page did not load";
    }
    void TearDown() override {
        if (window != nullptr) gtk_widget_destroy(window);
        runFor(0.05);
        LiveStateTest::TearDown();
    }

    // As a fresh process has them, so that the feed starts quiet.
    static void silenceTheMeters() {
        gDsp.peakDb.store(kSilenceDb);
        gDsp.rmsDb.store(kSilenceDb);
        gDsp.noteMidi.store(-1);
    }

    WebKitUserContentManager *contentManager() const { return webkit_web_view_get_user_content_manager(webView); }

    GtkWidget *window = nullptr;
    OrvelinVarovAUHostView *view = nullptr;
    WebKitWebView *webView = nullptr;
};
