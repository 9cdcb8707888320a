// The host view's life: its size, the page load, silencing when it leaves
// its window, child plug-in windows, teardown, the channels and the file
// chooser.
#include <glib/gstdio.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "editor/web_view_config.h"
#include "tests/unit/editor/editor_fixture.h"

namespace {

// Compared with the whole serialised document, so a leftover attribute, script or piece of text
// counts as not blank.
constexpr const char *kBlankPage = "<html><head></head><body></body></html>";

// A page whose sound silencing has to stop: it reports, on the test's own
// "probe" channel, what silencing did to its `playing` flag when its audio
// context is closed.
std::string soundingPage(const std::string &title) {
    // The flag is read at the moment close() is called. A report of playing:false therefore proves
    // that silencing cleared the flag before it closed the context; the other order would report
    // true.
    return fixturePage(title, "<div id=root>" + title + "</div>",
                       "<script>window.playing=true;window.ctx={close:function(){"
                       "window.webkit.messageHandlers.probe.postMessage({playing:window.playing});}};</script>");
}

bool blank(WebKitWebView *webView) {
    return evaluateText(webView, "document.documentElement.outerHTML") == kBlankPage;
}

// A child plug-in window opened through the page services' table, with the
// sounding fixture page loaded in place of the slug's own.
struct ChildWindow {
    ChildWindow(OrvelinVarovAUHostView *view, const std::string &slug, const std::string &title) {
        hostViewChildPluginWindows(view)->open(slug, title);
        window = GTK_WIDGET(hostViewChildPluginWindow(view, slug));
        // Returning here leaves `loaded` false, which the tests assert before they use the child.
        if (window == nullptr) return;
        // The extra reference keeps the web view usable after its window is destroyed or closed,
        // when the tests still ask whether its page went blank.
        webView = WEBKIT_WEB_VIEW(g_object_ref(gtk_bin_get_child(GTK_BIN(window))));
        // Listens on this child's own content manager, which lets a test tell the child's report
        // from that of the main page or of another child.
        probe = std::make_unique<MessageRecorder>(webkit_web_view_get_user_content_manager(webView), "probe", true);
        // The unary plus turns the lambda into a plain function pointer, which G_CALLBACK needs
        // for its cast.
        g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget *, gpointer flag) { *static_cast<bool *>(flag) = true; }),
                         &destroyed);
        // The fixture is loaded only once the window is mapped; if mapping times out, the load is
        // skipped and `loaded` stays false.
        loaded = waitUntil([&] { return gtk_widget_get_mapped(window); }) && loadFixture(webView, soundingPage(title));
    }
    ~ChildWindow() {
        // The recorder goes first, while the reference taken in the constructor still keeps the
        // web view and its content manager alive.
        probe.reset();
        if (webView != nullptr) g_object_unref(webView);
    }
    GtkWidget *window = nullptr;
    WebKitWebView *webView = nullptr;
    std::unique_ptr<MessageRecorder> probe;
    bool loaded = false;
    bool destroyed = false;
};

using HostViewTest = EditorTest;

// The fixture asks the factory for 300 × 200 and the window is 976 × 656, yet the natural size
// stays 960 × 640. The sizes in the loop then go above the natural size, below it and back to the
// fixture's own.
TEST_F(HostViewTest, MeasuresItsNaturalSizeWhateverTheHostProposesAndTheWebViewFollowsResizing) {
    GtkRequisition minimum{};
    GtkRequisition natural{};
    gtk_widget_get_preferred_size(GTK_WIDGET(view), &minimum, &natural);
    EXPECT_EQ(natural.width, 960);
    EXPECT_EQ(natural.height, 640);
    for (const auto &size : {std::pair{1200, 800}, std::pair{500, 300}, std::pair{976, 656}}) {
        const int width = size.first;
        const int height = size.second;
        gtk_window_resize(GTK_WINDOW(window), width, height);
        // A resize is only a request that the window system answers later, so the allocation is
        // polled instead of read at once.
        EXPECT_TRUE(waitUntil([&] {
            GtkAllocation allocation{};
            gtk_widget_get_allocation(GTK_WIDGET(webView), &allocation);
            return allocation.width == width && allocation.height == height;
        })) << width << " x " << height;
    }
    EXPECT_EQ(std::string(G_OBJECT_TYPE_NAME(view)), "OrvelinVarovAUHostView");
    EXPECT_EQ(std::string(G_OBJECT_TYPE_NAME(webView)), "OrvelinVarovAUWebView");
}

// Until the page paints, the web view shows a colour of the native side's; it
// must be the page's own, or every editor opens with a flash.
TEST_F(HostViewTest, ShowsThePageOwnBackgroundBeforeThePagePaints) {
    GdkRGBA shown{};
    webkit_web_view_get_background_color(webView, &shown);
    // GdkRGBA channels run from 0 to 1 and the page's from 0 to 255: a channel of 0.2 becomes 51.
    // Rounding matters, since truncation could put a channel one step below the page's.
    const auto byte = [](double channel) { return std::to_string(std::lround(channel * 255.0)); };
    EXPECT_EQ(evaluateText(webView, "getComputedStyle(document.body).backgroundColor"),
              "rgb(" + byte(shown.red) + ", " + byte(shown.green) + ", " + byte(shown.blue) + ")");
    // A computed colour is written as rgb(...) only when it is opaque, so the native colour has to
    // be opaque as well for the two to agree.
    EXPECT_EQ(shown.alpha, 1.0);
}

TEST_F(HostViewTest, LeavingTheWindowSilencesThePageClosesChildWindowsAndComingBackReloadsNothing) {
    MessageRecorder probe(contentManager(), "probe", true);
    ASSERT_TRUE(loadFixture(webView, soundingPage("Main")));
    ChildWindow child(view, "orvelin-reverb", "Child");
    ASSERT_TRUE(child.loaded);

    // Removing the view drops the container's reference, which could be the last one. This
    // reference carries the view through the time it spends without a window.
    g_object_ref(view);
    gtk_container_remove(GTK_CONTAINER(window), GTK_WIDGET(view));
    // The page runs in another process, so its report and the blank document both arrive later and
    // are waited for. The report comes from the old page and has to be sent before that page is
    // unloaded.
    EXPECT_TRUE(waitUntil([&] { return !probe.messages().empty(); })) << "the page's audio context was not closed";
    EXPECT_EQ(probe.messages().front(), R"({"playing":false})");
    EXPECT_TRUE(waitUntil([&] { return blank(webView); }));
    EXPECT_EQ(hostViewChildPluginWindow(view, "orvelin-reverb"), nullptr);
    EXPECT_TRUE(child.destroyed);

    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    // The container holds its own reference again by now, so the temporary one can go.
    g_object_unref(view);
    // Nothing announces a reload that does not happen, so the loop runs for a fixed time and the
    // page is checked once at the end.
    runFor(0.3);
    EXPECT_TRUE(blank(webView));
}

// Neither `playing` nor `ctx` exists in this page, so the silencing script has to cope with both
// being absent and still reach the unload. A null web view is accepted too.
TEST_F(HostViewTest, SilencingAPageWithNeitherPlayingNorAnAudioContextOnlyUnloadsIt) {
    ASSERT_TRUE(loadFixture(webView, fixturePage("Quiet", "<div id=root>quiet</div>")));
    silenceWebView(webView);
    EXPECT_TRUE(waitUntil([&] { return blank(webView); }));
    silenceWebView(nullptr);
}

TEST_F(HostViewTest, ClosingOneChildWindowSilencesOnlyThatPageAndRemovesOnlyItsEntry) {
    MessageRecorder mainProbe(contentManager(), "probe", true);
    ASSERT_TRUE(loadFixture(webView, soundingPage("Main")));
    ChildWindow reverb(view, "orvelin-reverb", "Reverb");
    ChildWindow cloud(view, "orvelin-cloud", "Cloud");
    ASSERT_TRUE(reverb.loaded && cloud.loaded);

    // The close notification of one window.
    hostViewWindowWillClose(view, GTK_WINDOW(reverb.window));
    // Only the notification was handled above; the window still exists, so its page can be watched
    // as it reports and goes blank.
    EXPECT_TRUE(waitUntil([&] { return !reverb.probe->messages().empty(); }));
    EXPECT_EQ(reverb.probe->messages().front(), R"({"playing":false})");
    EXPECT_TRUE(waitUntil([&] { return blank(reverb.webView); }));
    EXPECT_EQ(hostViewChildPluginWindow(view, "orvelin-reverb"), nullptr);
    EXPECT_EQ(hostViewChildPluginWindow(view, "orvelin-cloud"), GTK_WINDOW(cloud.window));
    // Gives a wrongly sent report from the other pages time to arrive before their recorders are
    // checked for being empty.
    runFor(0.2);
    EXPECT_TRUE(cloud.probe->messages().empty());
    EXPECT_TRUE(mainProbe.messages().empty());
    EXPECT_EQ(evaluateText(cloud.webView, "document.title"), "Cloud");
    EXPECT_EQ(evaluateText(webView, "document.title"), "Main");
    // A window that is destroyed sends its own notification.
    gtk_widget_destroy(cloud.window);
    // No wait is needed: the destroy signal runs inside gtk_widget_destroy, so the entry is gone
    // when that call returns.
    EXPECT_EQ(hostViewChildPluginWindow(view, "orvelin-cloud"), nullptr);
    // The notification took the reverb window out of the table but left the widget standing, so
    // the test destroys it itself.
    gtk_widget_destroy(reverb.window);
}

TEST_F(HostViewTest, PressesInAChildWindowAreRememberedToo) {
    if (!haveXdotool()) GTEST_SKIP() << "xdotool is not installed";
    // Puts a window to the right of the 976 pixel wide editor, so that a click there cannot land
    // on the editor. The move is asynchronous, hence the wait for the reported position.
    auto moveTo1100 = [](GtkWidget *moved) {
        gtk_window_move(GTK_WINDOW(moved), 1100, 0);
        return waitUntil([&] {
            int x = 0;
            int y = 0;
            gtk_window_get_position(GTK_WINDOW(moved), &x, &y);
            return x == 1100;
        });
    };
    GtkWidget *stranger = showInWindow(gtk_label_new("other"), 200, 200);
    ASSERT_TRUE(moveTo1100(stranger));
    // The stranger is 200 × 200 with its left edge at 1100, so (1150, 50) falls inside it.
    ASSERT_TRUE(xdotool("mousemove --sync 1150 50 click 1"));
    runFor(0.1);
    EXPECT_EQ(hostViewLastMouseEvent(view), nullptr) << "a window that is not the editor's was remembered";
    gtk_widget_destroy(stranger);
    ChildWindow child(view, "orvelin-reverb", "Child");
    ASSERT_TRUE(child.loaded);
    ASSERT_TRUE(moveTo1100(child.window));
    ASSERT_TRUE(xdotool("mousemove --sync 1160 60 click 1"));
    // The last event is still null here, as the check after the stranger's click showed, so the
    // first non-null one has to come from the child.
    ASSERT_TRUE(waitUntil([&] { return hostViewLastMouseEvent(view) != nullptr; }));
    const GdkEvent *event = hostViewLastMouseEvent(view);
    EXPECT_EQ(event->type, GDK_BUTTON_PRESS);
    EXPECT_EQ(static_cast<int>(event->button.x_root), 1160);
}

TEST_F(HostViewTest, DestroyingTheViewRemovesItsChannelsAndClosesItsChildWindows) {
    // Without this reference the manager could go together with the web view, and there would be
    // nothing left to register the names on.
    WebKitUserContentManager *manager = WEBKIT_USER_CONTENT_MANAGER(g_object_ref(contentManager()));
    ChildWindow child(view, "orvelin-reverb", "Child");
    ASSERT_TRUE(child.loaded);

    gtk_widget_destroy(window);
    // Keeps TearDown from destroying the window a second time.
    window = nullptr;
    runFor(0.05);
    // A name can be registered again only once it is gone.
    for (const char *channel : kMessageChannels) {
        // WebKit returns false for a name that is already registered, so success shows that the
        // view took its handler off. The name is released again straight away.
        EXPECT_TRUE(webkit_user_content_manager_register_script_message_handler(manager, channel)) << channel;
        webkit_user_content_manager_unregister_script_message_handler(manager, channel);
    }
    EXPECT_TRUE(child.destroyed);
    g_object_unref(manager);
}

TEST_F(HostViewTest, ASecondViewIsIndependentAndLeavesTheRackAsItIs) {
    // Five is a marker: if making the second view reset the rack, the count read below would
    // differ.
    gRackCount.store(5);
    GtkWidget *second = orvelinVarovAUCocoaViewForAudioUnit(testCore(), nullptr, 100, 100);
    ASSERT_NE(second, nullptr);
    GtkWidget *secondWindow = showInWindow(second, 976, 656);
    WebKitWebView *secondWebView = hostViewWebView(ORVELIN_VAROV_AU_HOST_VIEW(second));
    EXPECT_NE(secondWebView, webView);
    EXPECT_NE(webkit_web_view_get_user_content_manager(secondWebView), contentManager());
    // Read before the second page is waited for, because a starting page sends a rack of its own
    // and that would replace the marker.
    EXPECT_EQ(gRackCount.load(), 5);
    ASSERT_TRUE(waitUntil([&] { return evaluateTrue(secondWebView, "document.getElementById('key-big')"); }, 20.0));
    gtk_widget_destroy(secondWindow);
    // The first page still answers after the second view and its window are gone.
    EXPECT_EQ(evaluateText(webView, "window.__ORVELIN_ENV"), "au");
}

TEST_F(HostViewTest, ThePageReachesTheEngineOnEveryChannelOfItsConfiguration) {
    const WebViewConfig config = makeConfiguredWebViewConfig(view);
    EXPECT_TRUE(webkit_settings_get_allow_file_access_from_file_urls(config.settings()));
    // The first configuration is alive while the temporary one is made, so two different managers
    // cannot share an address and the comparison means what it says.
    EXPECT_NE(config.contentManager(), makeConfiguredWebViewConfig(view).contentManager());
    for (const char *channel : kMessageChannels) {
        EXPECT_TRUE(evaluateTrue(webView, std::string("typeof window.webkit.messageHandlers.") + channel +
                                              ".postMessage==='function'"))
            << channel;
    }
    // A child page's message goes through the same dispatcher.
    ChildWindow child(view, "orvelin-melody", "Child");
    ASSERT_TRUE(child.loaded);
    // postMessage answers with a promise, which has no JSON form: end with a value.
    ASSERT_TRUE(evaluate(child.webView, "window.webkit.messageHandlers.dspRack.postMessage([{name:'Remix'}]);0"));
    // The rack is shared by all pages, so the child's message is seen in the same slots the main
    // page fills: one entry, with 11 as the kind for 'Remix'.
    EXPECT_TRUE(waitUntil([] { return gRackCount.load() == 1 && gRackSlots[0].kind.load() == 11; }));
    // Kinds the page did not mean are dropped, as the dispatcher decides.
    ASSERT_TRUE(evaluate(webView, "window.webkit.messageHandlers.dspParam.postMessage([1,2]);0"));
    // The number is read from the start of the text, so '44 ms' gives 44. The array sent before it
    // is no dictionary of settings and changes nothing.
    ASSERT_TRUE(evaluate(webView, "window.webkit.messageHandlers.dspParam.postMessage({retuneMs:'44 ms',bypass:true});0"));
    EXPECT_TRUE(waitUntil([] { return gDsp.retuneMs.load() == 44.0f && gDsp.bypass.load(); }));
    gtk_widget_destroy(child.window);
}

// A folder of pages for a core table of its own.
class PageFolder {
public:
    PageFolder() {
        // g_mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
        // array and not a string literal. The result points into that array and is copied into
        // path_ before the array goes out of scope.
        char pattern[] = "/tmp/orvelin-pages-XXXXXX";
        path_ = g_mkdtemp(pattern);
        core_ = std::make_unique<OrvelinCoreInterface>(makeCoreInterface(path_));
    }
    ~PageFolder() {
        // Lists the names the tests write; removing one that was never written just fails. g_rmdir
        // removes only an empty folder, so a test that writes another name has to add it here.
        for (const char *name : {"index.html", "helper.js"}) std::remove((path_ + "/" + name).c_str());
        g_rmdir(path_.c_str());
    }
    void write(const char *name, const std::string &bytes) const {
        // Binary mode keeps the bytes as given, which the page that is not UTF-8 depends on. The
        // stream is a temporary, so the file is flushed and closed when the statement ends, before
        // a view reads it.
        std::ofstream(path_ + "/" + name, std::ios::binary) << bytes;
    }
    const OrvelinCoreInterface &core() const { return *core_; }
    const std::string &path() const { return path_; }

private:
    std::string path_;
    std::unique_ptr<OrvelinCoreInterface> core_;
};

// Builds on LiveStateTest and not on EditorTest, whose SetUp would already open the bundle's own
// page. Here each test writes its folder first and then opens a view on it.
class PageLoadTest : public LiveStateTest {
protected:
    WebKitWebView *open(const PageFolder &folder) {
        GtkWidget *view = orvelinVarovAUCocoaViewForAudioUnit(folder.core(), nullptr, 960, 640);
        window_ = showInWindow(view, 976, 656);
        return hostViewWebView(ORVELIN_VAROV_AU_HOST_VIEW(view));
    }
    void TearDown() override {
        if (window_ != nullptr) gtk_widget_destroy(window_);
        LiveStateTest::TearDown();
    }
    GtkWidget *window_ = nullptr;
};

TEST_F(PageLoadTest, APageInUtf8LoadsAsTextWithItsFolderAsBase) {
    PageFolder folder;
    folder.write("index.html", fixturePage("Text \u00e9", "<div id=root></div><script src='helper.js'></script>"));
    folder.write("helper.js", "window.helperRan = true;");
    WebKitWebView *webView = open(folder);
    // The script is named by a relative address, so it runs only if the folder is the base of the
    // page.
    ASSERT_TRUE(waitUntil([&] { return evaluateTrue(webView, "window.helperRan===true"); }, 20.0));
    EXPECT_EQ(evaluateText(webView, "document.title"), "Text \u00e9");
    EXPECT_EQ(evaluateText(webView, "document.baseURI"), "file://" + folder.path() + "/");
}

TEST_F(PageLoadTest, APageThatIsNotUtf8LoadsByItsFileAddress) {
    PageFolder folder;
    // Byte E9 is é in Latin-1. In UTF-8 it would have to be followed by two continuation bytes,
    // and here a '<' follows, so the file is not valid UTF-8.
    folder.write("index.html", "<!doctype html><title>Latin \xe9</title><div id=root></div>");
    WebKitWebView *webView = open(folder);
    const std::string address = "file://" + folder.path() + "/index.html";
    ASSERT_TRUE(waitUntil([&] { return evaluateTrue(webView, "document.readyState==='complete'&&document.getElementById('root')"); }, 20.0));
    // The address names the file itself, whereas a page loaded as text has the folder as its base.
    // The environment marker has to be set on this route too.
    EXPECT_EQ(std::string(webkit_web_view_get_uri(webView)), address);
    EXPECT_EQ(evaluateText(webView, "window.__ORVELIN_ENV"), "au");
}

TEST_F(PageLoadTest, NoPageLeavesTheWebViewEmpty) {
    PageFolder folder;
    WebKitWebView *webView = open(folder);
    // There is no load to wait for, so a fixed time passes before the address is checked; null
    // means that nothing was loaded.
    runFor(0.5);
    EXPECT_EQ(webkit_web_view_get_uri(webView), nullptr);
}

TEST_F(HostViewTest, AFileInputOpensAFreeStandingPanelThatAnswersThePage) {
    // `picked` stays null until a change event fires, so the test can tell a cancelled panel from
    // an empty choice.
    ASSERT_TRUE(loadFixture(webView, fixturePage("Files", "<input type=file id=f multiple>",
                                                 "<script>window.picked=null;addEventListener('change',"
                                                 "e=>{window.picked=[...e.target.files].map(f=>f.name).join()},true)</script>")));
    // Clicks the input and looks through the process's top-level windows for a visible file
    // chooser. Returns null when none shows up in time, which the callers assert on. Only visible
    // ones count, so a dismissed panel that is still listed is not taken for the new one.
    auto openPanel = [&]() -> GtkWidget * {
        EXPECT_TRUE(evaluate(webView, "document.getElementById('f').click()"));
        GtkWidget *found = nullptr;
        waitUntil([&] {
            GList *toplevels = gtk_window_list_toplevels();
            for (GList *w = toplevels; w != nullptr; w = w->next) {
                if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data))) found = GTK_WIDGET(w->data);
            }
            // The list belongs to the caller but the windows in it do not, so only the list is
            // freed.
            g_list_free(toplevels);
            return found != nullptr;
        });
        return found;
    };

    GtkWidget *panel = openPanel();
    ASSERT_NE(panel, nullptr);
    // Free-standing means that the panel is tied to no parent window.
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(panel)), nullptr);
    EXPECT_TRUE(gtk_file_chooser_get_select_multiple(GTK_FILE_CHOOSER(panel)));
    gtk_dialog_response(GTK_DIALOG(panel), GTK_RESPONSE_CANCEL);
    runFor(0.3);
    // After a cancel no change event has fired and the input holds no file. The second click below
    // then has to open a panel again.
    EXPECT_TRUE(evaluateTrue(webView, "window.picked===null&&document.getElementById('f').files.length===0"));

    char pattern[] = "/tmp/orvelin-chooser-XXXXXX";
    const std::string folder = g_mkdtemp(pattern);
    const std::string first = folder + "/take1.wav";
    const std::string second = folder + "/take2.wav";
    std::ofstream(first) << "RIFF";
    std::ofstream(second) << "RIFF";
    panel = openPanel();
    ASSERT_NE(panel, nullptr);
    auto chosenCount = [&] {
        GSList *chosen = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(panel));
        const guint count = g_slist_length(chosen);
        // The names are newly allocated for each call, so both the strings and the list are freed.
        g_slist_free_full(chosen, g_free);
        return count;
    };
    // The panel takes a selection in a folder it has loaded; the first one
    // loads the folder.
    gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(panel), first.c_str());
    ASSERT_TRUE(waitUntil([&] { return chosenCount() == 1; }));
    // The folder was made for this test and holds just the two files, so selecting everything
    // gives a count of 2.
    gtk_file_chooser_select_all(GTK_FILE_CHOOSER(panel));
    ASSERT_TRUE(waitUntil([&] { return chosenCount() == 2; })) << "the panel did not take the selection";
    gtk_dialog_response(GTK_DIALOG(panel), GTK_RESPONSE_ACCEPT);
    EXPECT_TRUE(waitUntil([&] { return evaluateText(webView, "window.picked") == "take1.wav,take2.wav"; }))
        << evaluateText(webView, "window.picked");
    // The files go first, since g_rmdir removes only an empty folder.
    std::remove(first.c_str());
    std::remove(second.c_str());
    g_rmdir(folder.c_str());
}

}  // namespace
