// The editor's web views stay on the page the editor loaded: links, script
// and drops cannot take them elsewhere.
#include <gtest/gtest.h>

#include <string>

#include "editor/page_navigation.h"
#include "tests/support/webkit_test_support.h"

namespace {

// One row: the address a view holds, the address it is asked to go to, and whether staysOnOwnPage
// must let that happen.
struct NavigationCase {
    const char *ownPage;
    const char *uri;
    bool stays;
};

// The match is on the whole address apart from its fragment. "#top" on the view's side and
// "#meters" on the target's side both count as the same page, while "index.html" in the same
// folder and the parent folder are refused, so a prefix comparison would fail here. An empty own
// page matches no file, yet about: pages pass even then.
TEST(StaysOnOwnPage, AllowsTheOwnPageItsFragmentsAndAboutPagesOnly) {
    const char *page = "file:///b/Contents/Resources/";
    const NavigationCase cases[] = {
        {page, page, true},
        {page, "file:///b/Contents/Resources/#meters", true},
        {"file:///b/Contents/Resources/#top", page, true},
        {page, "about:blank", true},
        {page, "about:srcdoc", true},
        {page, "file:///b/Contents/Resources/index.html", false},
        {page, "file:///home/me/.local/share/ORVELINCloud/Samples/Vox%20Chop%201.wav", false},
        {page, "https://example.com/", false},
        {page, "file:///b/Contents/", false},
        {page, "", false},
        {"", "file:///tmp/", false},
        {"", "about:blank", true},
    };
    for (const NavigationCase &c : cases) {
        EXPECT_EQ(staysOnOwnPage(c.ownPage, c.uri), c.stays) << c.ownPage << " -> " << c.uri;
    }
}

// A page with ways out: a link, a link to its own section, and a frame.
class PageNavigationTest : public testing::Test {
protected:
    // A failed assertion here skips the test body, but TearDown still runs and destroys the
    // window, which is why the window is stored before the page is loaded.
    void SetUp() override {
        webView = WEBKIT_WEB_VIEW(webkit_web_view_new());
        window = showInWindow(GTK_WIDGET(webView), 600, 400);
        ASSERT_TRUE(loadFixture(webView, fixturePage("Guarded",
                                                     "<p id=page>page</p><a id=away href='file:///tmp/elsewhere.html'>x</a>"
                                                     "<a id=section href='#meters'>m</a><iframe srcdoc='<p>inner</p>'></iframe>")));
        // Kept as a string of its own, because the pointer WebKit returns belongs to the web view
        // and may not outlive the next navigation.
        ownUri = webkit_web_view_get_uri(webView);
    }
    void TearDown() override { gtk_widget_destroy(window); }

    // After a while, the web view still shows the page it loaded.
    bool stillOnPage() {
        // The full time has to pass, since the expected result is that nothing happens; polling
        // would succeed at once on the old page. The address and the element are both checked, so
        // new content under the same address fails too.
        runFor(1.5);
        return webkit_web_view_get_uri(webView) == ownUri && evaluateTrue(webView, "document.getElementById('page')");
    }

    GtkWidget *window = nullptr;
    WebKitWebView *webView = nullptr;
    std::string ownUri;
};

TEST_F(PageNavigationTest, LinksAndScriptCannotLeaveThePage) {
    for (const char *script : {"document.getElementById('away').click()", "location.href='file:///tmp/take.wav'",
                               "location.assign('https://example.com/')", "window.open('file:///tmp/w.html')"}) {
        // The wrapper function makes the result a plain 0, whatever the script inside yields, such
        // as the window object window.open may return.
        evaluate(webView, std::string("(function(){") + script + ";return 0;})()");
        EXPECT_TRUE(stillOnPage()) << script << " went to " << webkit_web_view_get_uri(webView);
    }
}

// stillOnPage cannot be used here: following "#meters" changes the view's address, which would no
// longer equal ownUri. The paragraph still being there shows that the document was kept.
TEST_F(PageNavigationTest, TheOwnPageItsSectionsAndItsFramesStillWork) {
    evaluate(webView, "(function(){document.getElementById('section').click();return 0;})()");
    EXPECT_TRUE(waitUntil([&] { return evaluateTrue(webView, "location.hash==='#meters'"); }));
    EXPECT_TRUE(evaluateTrue(webView, "document.getElementById('page')"));
    EXPECT_TRUE(waitUntil([&] { return evaluateTrue(webView, "frames[0].document.body.textContent==='inner'"); }));
}

// GTK calls this when the drop target asks for the data. The list must end in a null pointer, and
// GTK makes its own copy, so local arrays are enough.
void offerDroppedFile(GtkWidget *, GdkDragContext *, GtkSelectionData *data, guint, guint, gpointer) {
    gchar uri[] = "file:///tmp/dropped.wav";
    gchar *uris[] = {uri, nullptr};
    gtk_selection_data_set_uris(data, uris);
}

// A file dragged from another application and let go over the page, with
// the X server's pointer: WebKit's own answer would be to show the file.
TEST_F(PageNavigationTest, AFileDroppedOnThePageDoesNotReplaceIt) {
    if (!haveXdotool()) GTEST_SKIP() << "xdotool is not installed";
    GtkWidget *source = gtk_event_box_new();
    gtk_drag_source_set(source, GDK_BUTTON1_MASK, nullptr, 0, GDK_ACTION_COPY);
    gtk_drag_source_add_uri_targets(source);
    g_signal_connect(source, "drag-data-get", G_CALLBACK(&offerDroppedFile), nullptr);
    GtkWidget *sourceWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(sourceWindow), 200, 200);
    // Puts the source at x 800 to 1000 and y 0 to 200, so that the press at 900,100 lands in its
    // middle.
    gtk_window_move(GTK_WINDOW(sourceWindow), 800, 0);
    gtk_container_add(GTK_CONTAINER(sourceWindow), source);
    gtk_widget_show_all(sourceWindow);
    ASSERT_TRUE(waitUntil([&] { return gtk_widget_get_mapped(sourceWindow); }));
    runFor(0.3);

    ASSERT_TRUE(xdotool("mousemove --sync 900 100 mousedown 1 mousemove --sync 905 105"));
    // GTK begins a drag only once the pointer has moved far enough with the button held, so the
    // way is split into steps with time for events in between. It goes from 905,105 by 75 left and
    // 12 down each time: 830,117 first and 305,201 last, which is over the page.
    for (int step = 1; step <= 8; ++step) {
        ASSERT_TRUE(xdotool("mousemove --sync " + std::to_string(905 - 75 * step) + " " + std::to_string(105 + 12 * step)));
        runFor(0.05);
    }
    // Gives the page time to answer the drag before the button is let go.
    runFor(0.3);
    ASSERT_TRUE(xdotool("mouseup 1"));
    EXPECT_TRUE(stillOnPage()) << "went to " << webkit_web_view_get_uri(webView);
    gtk_widget_destroy(sourceWindow);
}

}  // namespace
