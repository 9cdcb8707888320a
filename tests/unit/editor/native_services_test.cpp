// The page services in a real editor: drags out of a page, child plug-in
// windows, HTTP answers and owner confirmation reaching the page that asked,
// and the drag image.
#include <httplib.h>
#include <stdlib.h>

#include <cmath>
#include <ostream>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "bridge/drag_out.h"
#include "editor/drag_image.h"
#include "editor/editor_services.h"
#include "editor/native_platform.h"
#include "tests/unit/editor/editor_fixture.h"

namespace {

namespace fs = std::filesystem;

// Answers every owner confirmation at once with a fixed outcome, from
// another thread, as a real prompt's PAM check does.
class FixedAuthenticator final : public OwnerAuthenticator {
public:
    explicit FixedAuthenticator(bool answer) : answer_(answer) {}
    bool canConfirmOwner() override { return true; }
    void confirmOwner(const std::string &, std::function<void(bool)> done) override {
        std::thread([done = std::move(done), answer = answer_] { done(answer); }).detach();
    }

private:
    bool answer_;
};

class NativeServicesTest : public EditorTest {
protected:
    void SetUp() override {
        dataHome = fs::temp_directory_path() / ("orvelin-native-" + std::to_string(getpid()));
        fs::create_directories(dataHome);
        setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
        setEditorOwnerAuthenticator(std::make_shared<FixedAuthenticator>(confirms));
        EditorTest::SetUp();
    }
    void TearDown() override {
        EditorTest::TearDown();
        setEditorOwnerAuthenticator(nullptr);
        std::error_code error;
        fs::remove_all(dataHome, error);
    }

    void post(WebKitWebView *page, const std::string &channel, const std::string &body) {
        evaluate(page, "window.webkit.messageHandlers." + channel + ".postMessage(" + body + "); 0");
    }

    WebKitWebView *childWebView(const char *slug) {
        GtkWindow *childWindow = hostViewChildPluginWindow(view, slug);
        return childWindow != nullptr ? WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(childWindow))) : nullptr;
    }

    // The child page's script has run once its own callbacks exist.
    bool childPageReady(const char *slug, const char *readyScript) {
        return waitUntil([&] {
            WebKitWebView *child = childWebView(slug);
            return child != nullptr && evaluateTrue(child, readyScript);
        }, 20.0);
    }

    fs::path dataHome;
    bool confirms = true;
};

TEST_F(NativeServicesTest, OpenPluginOpensOneWindowPerSlugSizedAndTitledByTheTableAndClosingRemovesIt) {
    struct Case {
        const char *slug;
        const char *body;
        int width;
        int height;
        const char *title;
    };
    for (const Case c : {Case{"orvelin-cloud", "{slug:'orvelin-cloud',name:'ORVELIN Cloud'}", 376, 700,
                              "ORVELIN Cloud — ORVELIN Live Host"},
                         Case{"orvelin-reverb", "{slug:'orvelin-reverb'}", 680, 580, "orvelin-reverb — ORVELIN Live Host"},
                         Case{"orvelin-melody", "{slug:'orvelin-melody',name:'Melody'}", 940, 620,
                              "Melody — ORVELIN Live Host"}}) {
        post(webView, "openPlugin", c.body);
        ASSERT_TRUE(waitUntil([&] { return hostViewChildPluginWindow(view, c.slug) != nullptr; })) << c.slug;
        GtkWindow *first = hostViewChildPluginWindow(view, c.slug);
        post(webView, "openPlugin", c.body);
        runFor(0.2);
        EXPECT_EQ(hostViewChildPluginWindow(view, c.slug), first) << c.slug;
        EXPECT_EQ(hostViewLiveChildWindows(view).size(), 1u) << c.slug;
        EXPECT_STREQ(gtk_window_get_title(first), c.title);
        EXPECT_EQ(gtk_window_get_type_hint(first), GDK_WINDOW_TYPE_HINT_UTILITY);
        EXPECT_TRUE(waitUntil([&] {
            GtkAllocation allocation{};
            gtk_widget_get_allocation(gtk_bin_get_child(GTK_BIN(first)), &allocation);
            return allocation.width == c.width && allocation.height == c.height;
        })) << c.slug;
        gtk_widget_destroy(GTK_WIDGET(first));
        EXPECT_EQ(hostViewChildPluginWindow(view, c.slug), nullptr) << c.slug;
        EXPECT_TRUE(hostViewLiveChildWindows(view).empty());
    }
    post(webView, "openPlugin", "{slug:'../orvelin-cloud'}");
    post(webView, "openPlugin", "{slug:'no-such-page'}");
    runFor(0.3);
    EXPECT_TRUE(hostViewLiveChildWindows(view).empty());
}

// Every page script fits a page's first element to its window. Child pages
// are laid out as one root the size of their window, so the fit leaves them
// at their own size, header above content, and scales all of them together.
TEST_F(NativeServicesTest, EachChildPageFitsItsWindowAsOneRoot) {
    for (const char *slug : {"orvelin-reverb", "orvelin-cloud", "orvelin-melody"}) {
        post(webView, "openPlugin", std::string("{slug:'") + slug + "'}");
        ASSERT_TRUE(childPageReady(slug, "document.readyState === 'complete' && document.body.style.display === 'flex'")) << slug;
        WebKitWebView *child = childWebView(slug);
        EXPECT_EQ(evaluateText(child, "document.body.firstElementChild.id"), "app") << slug;
        EXPECT_TRUE(waitUntil([&] { return evaluateText(child, "document.getElementById('app').style.transform") == "scale(1)"; }))
            << slug << ": " << evaluateText(child, "document.getElementById('app').style.transform");
        EXPECT_TRUE(evaluateTrue(child, "document.querySelector('#app > main').getBoundingClientRect().top >= "
                                        "document.querySelector('#app > header').getBoundingClientRect().bottom"))
            << slug;
        EXPECT_NEAR(evaluateNumber(child, "document.getElementById('app').getBoundingClientRect().left"), 8, 0.5) << slug;
    }
}

// The child pages use their windows: the last panel ends at the bottom of
// the page's root, not halfway down an empty window.
TEST_F(NativeServicesTest, EachChildPageFillsItsWindow) {
    const char *gapBelowPanels =
        "(function(){var app=document.getElementById('app').getBoundingClientRect(),bottom=0;"
        "document.querySelectorAll('#app .panel').forEach(function(p){var r=p.getBoundingClientRect();"
        "if(r.height>0)bottom=Math.max(bottom,r.bottom);});return app.bottom-bottom;})()";
    for (const char *slug : {"orvelin-reverb", "orvelin-cloud", "orvelin-melody"}) {
        post(webView, "openPlugin", std::string("{slug:'") + slug + "'}");
        ASSERT_TRUE(childPageReady(slug, "document.readyState === 'complete' && !!document.getElementById('app')")) << slug;
        EXPECT_LT(evaluateNumber(childWebView(slug), gapBelowPanels), 30) << slug;
    }
}

// Child pages run in the editor's web process: a window costs a page, not
// another process of a few hundred megabytes.
TEST_F(NativeServicesTest, ChildPagesShareTheEditorsWebProcess) {
    const auto webProcesses = [] {
        int count = 0;
        for (const auto &entry : fs::directory_iterator("/proc")) {
            std::ifstream stat(entry.path() / "stat");
            std::string line;
            if (!std::getline(stat, line)) continue;
            // pid (comm) state ppid ...
            const size_t close = line.rfind(')');
            if (close == std::string::npos || line.find("(WebKitWebProces") == std::string::npos) continue;
            std::istringstream rest(line.substr(close + 2));
            char state = 0;
            long parent = 0;
            rest >> state >> parent;
            if (parent == getpid()) ++count;
        }
        return count;
    };
    const int before = webProcesses();
    ASSERT_GE(before, 1);
    for (const char *slug : {"orvelin-reverb", "orvelin-cloud", "orvelin-melody"}) {
        post(webView, "openPlugin", std::string("{slug:'") + slug + "'}");
        ASSERT_TRUE(childPageReady(slug, "document.readyState === 'complete' && !!document.getElementById('app')")) << slug;
    }
    runFor(0.5);
    EXPECT_EQ(webProcesses(), before);
}

// Moves a range input as a user's drag does: its value, then the input event.
void moveSlider(WebKitWebView *page, const std::string &id, double value) {
    evaluate(page, "(function(){var e=document.getElementById('" + id + "');e.value=" + std::to_string(value) +
                       ";e.dispatchEvent(new Event('input',{bubbles:true}));return 0;})()");
}

std::string textOf(WebKitWebView *page, const std::string &id) {
    return evaluateText(page, "document.getElementById('" + id + "').textContent");
}

// The Reverb page drives the engine's reverb, pre-delay and echo, starts
// from the values the editor shows, and keeps in step with it both ways.
TEST_F(NativeServicesTest, TheReverbPageDrivesTheEngineInStepWithTheEditor) {
    moveSlider(webView, "reverb", 60);
    ASSERT_TRUE(waitUntil([] { return gDsp.reverbMix.load() == 0.6f; }));
    post(webView, "openPlugin", "{slug:'orvelin-reverb'}");
    ASSERT_TRUE(childPageReady("orvelin-reverb", "document.getElementById('o-reverb').textContent === '60 %'"));
    WebKitWebView *child = childWebView("orvelin-reverb");
    EXPECT_EQ(textOf(child, "o-predelay"), "28 ms");
    EXPECT_EQ(textOf(child, "o-delay"), "22 %");
    runFor(0.3);
    EXPECT_EQ(gDsp.reverbMix.load(), 0.6f) << "opening the page changed the sound";
    // Only controls with an engine setting behind them.
    EXPECT_EQ(evaluateNumber(child, "document.querySelectorAll('input').length"), 3);

    struct Move {
        const char *id;
        double value;
        std::atomic<float> DspBlock::*field;
        float engine;
        const char *shownBy;
        const char *shown;
    };
    for (const Move &move : {Move{"reverb", 75, &DspBlock::reverbMix, 0.75f, "val-reverb", "75 %"},
                             Move{"predelay", 120, &DspBlock::preDelayMs, 120.0f, "val-preDelay", "120 ms"},
                             Move{"delay", 5, &DspBlock::delayMix, 0.05f, "val-delay", "5 %"}}) {
        moveSlider(child, move.id, move.value);
        EXPECT_TRUE(waitUntil([&] { return (gDsp.*move.field).load() == move.engine; })) << move.id;
        EXPECT_TRUE(waitUntil([&] { return textOf(webView, move.shownBy) == move.shown; })) << move.id;
    }
    // A later change in the editor sends the page's values on, not its old ones.
    moveSlider(webView, "ratio", 6);
    ASSERT_TRUE(waitUntil([] { return gDsp.compRatio.load() == 6.0f; }));
    EXPECT_EQ(gDsp.reverbMix.load(), 0.75f);
    EXPECT_EQ(gDsp.preDelayMs.load(), 120.0f);
    moveSlider(webView, "predelay", 40);
    EXPECT_TRUE(waitUntil([&] { return textOf(child, "o-predelay") == "40 ms"; }));
    // Double-click puts a control back to its starting value.
    evaluate(child, "(function(){document.getElementById('delay').dispatchEvent(new MouseEvent('dblclick',{bubbles:true}));return 0;})()");
    EXPECT_TRUE(waitUntil([] { return gDsp.delayMix.load() == 0.22f; }));
}

// The Melody page's rows are the notes of the editor's key, named.
TEST_F(NativeServicesTest, TheMelodyPageFollowsTheEditorsKey) {
    post(webView, "openPlugin", "{slug:'orvelin-melody'}");
    ASSERT_TRUE(childPageReady("orvelin-melody", "document.getElementById('key').textContent === 'E minor'"));
    WebKitWebView *child = childWebView("orvelin-melody");
    const std::string rowNames = "Array.prototype.map.call(document.querySelectorAll('#names div'),"
                                 "function(d){return d.textContent;}).join(' ')";
    EXPECT_EQ(evaluateText(child, rowNames), "E5 D5 C5 B4 A4 G4 F#4 E4");
    for (const char *button : {"key-up", "key-up", "key-up", "scale-maj"}) {
        evaluate(webView, std::string("(function(){document.getElementById('") + button + "').click();return 0;})()");
    }
    EXPECT_TRUE(waitUntil([&] { return textOf(child, "key") == "G major"; })) << textOf(child, "key");
    EXPECT_EQ(evaluateText(child, rowNames), "G5 F#5 E5 D5 C5 B4 A4 G4");
    // Dragging the clip does not select its text.
    EXPECT_EQ(evaluateText(child, "getComputedStyle(document.getElementById('clip')).webkitUserSelect"), "none");
}

// Each message's reply page is made afresh as the message arrives; the
// answer comes later, from the worker thread, and must still find its page.
TEST_F(NativeServicesTest, AnHttpAnswerReachesOnlyThePageThatAsked) {
    httplib::Server server;
    server.Get("/samples", [](const httplib::Request &, httplib::Response &response) {
        response.set_content(R"([{"name":"Air.wav"}])", "application/json");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });

    post(webView, "openPlugin", "{slug:'orvelin-cloud'}");
    ASSERT_TRUE(childPageReady("orvelin-cloud", "typeof window.__onNativeHttp === 'function'"));
    WebKitWebView *child = childWebView("orvelin-cloud");
    const std::string capture = "window.__got = null; window.__onNativeHttp = function (id, r) { window.__got = id + ' ' + JSON.stringify(r); }; 0";
    for (WebKitWebView *asking : {child, webView}) {
        WebKitWebView *other = asking == webView ? child : webView;
        const std::string id = asking == webView ? "main" : "child";
        evaluate(asking, capture);
        evaluate(other, capture);
        post(asking, "nativeHttp", "{id:'" + id + "',url:'http://127.0.0.1:" + std::to_string(port) + "/samples'}");
        EXPECT_TRUE(waitUntil([&] { return evaluateText(asking, "window.__got || ''") != ""; }, 10.0)) << id;
        EXPECT_EQ(evaluateText(asking, "window.__got"), id + R"( {"ok":true,"status":200,"text":"[{\"name\":\"Air.wav\"}]"})");
        EXPECT_TRUE(evaluateTrue(other, "window.__got === null")) << id;
    }
    server.stop();
    serving.join();
}

class OwnerConfirmationTest : public NativeServicesTest, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        confirms = GetParam();
        NativeServicesTest::SetUp();
    }
};

TEST_P(OwnerConfirmationTest, TheAnswerReachesOnlyThePageThatAsked) {
    const std::string expected = GetParam() ? "true OK" : "false Anulowano";
    post(webView, "openPlugin", "{slug:'orvelin-cloud'}");
    ASSERT_TRUE(childPageReady("orvelin-cloud", "typeof window.__onNativeTouchId === 'function'"));
    WebKitWebView *child = childWebView("orvelin-cloud");
    const std::string capture = "window.__got = null; window.__onNativeTouchId = function (ok, text) { window.__got = ok + ' ' + text; }; 0";
    for (WebKitWebView *asking : {webView, child}) {
        WebKitWebView *other = asking == webView ? child : webView;
        evaluate(asking, capture);
        evaluate(other, capture);
        post(asking, "touchId", "{}");
        EXPECT_TRUE(waitUntil([&] { return evaluateText(asking, "window.__got || ''") != ""; }));
        EXPECT_EQ(evaluateText(asking, "window.__got"), expected);
        EXPECT_TRUE(evaluateTrue(other, "window.__got === null"));
    }
}

INSTANTIATE_TEST_SUITE_P(Outcomes, OwnerConfirmationTest, testing::Bool());

// The drag-out end to end, from the bundle's page to the drag GTK begins:
// what the page posts is written to the cache and dragged with its label,
// badge and accent. drag-begin runs inside the call that starts the drag, so
// it sees what the drag starter put on the source widget.
class DragOutTest : public NativeServicesTest {
protected:
    void SetUp() override {
        NativeServicesTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        g_signal_connect(view, "drag-begin", G_CALLBACK(+[](GtkWidget *source, GdkDragContext *context, gpointer self) {
                             auto *test = static_cast<DragOutTest *>(self);
                             const auto *description = static_cast<const DragDescription *>(
                                 g_object_get_data(G_OBJECT(source), kDragDescriptionKey));
                             if (description != nullptr) test->begun.push_back(*description);
                             test->contexts.push_back(GDK_DRAG_CONTEXT(g_object_ref(context)));
                         }),
                         this);
        ASSERT_TRUE(waitUntil([&] { return evaluateTrue(webView, "!!document.getElementById('chip-wav')"); }));
    }
    void TearDown() override {
        // A drag begun without a real button held stays open until cancelled.
        for (GdkDragContext *context : contexts) {
            gtk_drag_cancel(context);
            g_object_unref(context);
        }
        runFor(0.05);
        NativeServicesTest::TearDown();
    }

    // The centre of a page element, in the page's viewport (and, with the
    // window at the screen's origin, on the screen).
    std::pair<int, int> centreOf(const std::string &id) {
        const std::string rect = "document.getElementById('" + id + "').getBoundingClientRect()";
        return {static_cast<int>(evaluateNumber(webView, "(function(){var r=" + rect + ";return r.left+r.width/2;})()")),
                static_cast<int>(evaluateNumber(webView, "(function(){var r=" + rect + ";return r.top+r.height/2;})()"))};
    }

    // A press on the element and one move by (dx, dy), as DOM mouse events
    // dispatched in the page; the page's own handlers see them as real ones.
    bool pressAndMove(const std::string &id, int dx, int dy, bool release) {
        const auto [x, y] = centreOf(id);
        const std::string at = "function at(t, el, x, y) { el.dispatchEvent(new MouseEvent(t, {bubbles: true, "
                               "cancelable: true, clientX: x, clientY: y, button: 0, buttons: 1, view: window})); }";
        const std::string script = "(function () { " + at + " var el = document.getElementById('" + id + "'); at('mousedown', el, " +
                                   std::to_string(x) + ", " + std::to_string(y) + "); at('mousemove', el, " +
                                   std::to_string(x + dx) + ", " + std::to_string(y + dy) + ");" +
                                   (release ? " at('mouseup', el, " + std::to_string(x + dx) + ", " + std::to_string(y + dy) + ");" : "") +
                                   " return 0; })()";
        return evaluate(webView, script).has_value();
    }

    std::vector<DragDescription> begun;
    std::vector<GdkDragContext *> contexts;
};

struct ShelfItem {
    const char *id;
    const char *folder;
    const char *label;
    const char *badge;
    Rgba accent;
};

void PrintTo(const ShelfItem &item, std::ostream *out) { *out << item.id; }

class ShelfDragTest : public DragOutTest, public testing::WithParamInterface<ShelfItem> {};

TEST_P(ShelfDragTest, AFivePixelMoveWritesTheFileAndBeginsTheDragAFourPixelMoveDoesNothing) {
    const ShelfItem &item = GetParam();
    const fs::path file = dataHome / "ORVELINCloud" / item.folder / item.label;
    ASSERT_TRUE(pressAndMove(item.id, 4, 0, true));
    runFor(0.4);
    EXPECT_TRUE(begun.empty());
    EXPECT_FALSE(fs::exists(file));

    ASSERT_TRUE(pressAndMove(item.id, 3, 4, false));
    ASSERT_TRUE(waitUntil([&] { return !begun.empty(); }, 5.0));
    runFor(0.2);
    ASSERT_EQ(begun.size(), 1u);
    EXPECT_EQ(begun[0].label, item.label);
    EXPECT_EQ(begun[0].badge, item.badge);
    EXPECT_EQ(begun[0].accent, item.accent);
    EXPECT_EQ(begun[0].fileUrl, fileUrlFromPath(file));
    ASSERT_TRUE(fs::exists(file));
    EXPECT_GT(fs::file_size(file), 14u);
}

INSTANTIATE_TEST_SUITE_P(Shelf, ShelfDragTest,
                         testing::Values(ShelfItem{"chip-wav", "Samples", "Vox Chop 1.wav", "WAV", kSampleAccent},
                                         ShelfItem{"chip-mid", "MIDI", "Hook Melody.mid", "MIDI", kMidiAccent}),
                         [](const testing::TestParamInfo<ShelfItem> &shelfItem) {
                             return std::string(shelfItem.param.id) == "chip-wav" ? std::string("sample") : std::string("clip");
                         });

// The same with the X server's pointer, through GTK, WebKit's input path and
// the mouse monitor's recorded press.
TEST_F(DragOutTest, ARealPointerDragOfFivePixelsBeginsTheDragAndFourDoNot) {
    if (!haveXdotool()) GTEST_SKIP() << "xdotool is not installed";
    const fs::path file = dataHome / "ORVELINCloud" / "Samples" / "Vox Chop 1.wav";
    const auto [x, y] = centreOf("chip-wav");
    const std::string press = "mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " mousedown 1 ";
    ASSERT_TRUE(xdotool(press + "mousemove --sync " + std::to_string(x + 4) + " " + std::to_string(y) + " mouseup 1"));
    runFor(0.4);
    EXPECT_TRUE(begun.empty());
    EXPECT_FALSE(fs::exists(file));

    ASSERT_TRUE(xdotool(press + "mousemove --sync " + std::to_string(x + 3) + " " + std::to_string(y + 4)));
    EXPECT_TRUE(waitUntil([&] { return !begun.empty(); }, 5.0));
    xdotool("mouseup 1");
    ASSERT_EQ(begun.size(), 1u);
    EXPECT_EQ(begun[0].label, "Vox Chop 1.wav");
    EXPECT_EQ(begun[0].badge, "WAV");
    EXPECT_EQ(begun[0].accent, kSampleAccent);
    EXPECT_EQ(begun[0].fileUrl, fileUrlFromPath(file));
    ASSERT_TRUE(fs::exists(file));
    EXPECT_GT(fs::file_size(file), 44u);
}

// All the way into another application's window: a GTK window beside the
// editor that accepts file references, as a file manager or a host's track
// would, receives the written file's URI when the button is let go over it.
TEST_F(DragOutTest, ARealPointerDragDropsTheFileIntoAnotherWindow) {
    if (!haveXdotool()) GTEST_SKIP() << "xdotool is not installed";
    struct Drop {
        std::vector<std::string> uris;
        GdkDragAction action = static_cast<GdkDragAction>(0);
    } drop;
    GtkWidget *area = gtk_event_box_new();
    gtk_drag_dest_set(area, GTK_DEST_DEFAULT_ALL, nullptr, 0, GDK_ACTION_COPY);
    gtk_drag_dest_add_uri_targets(area);
    g_signal_connect(area, "drag-data-received",
                     G_CALLBACK(+[](GtkWidget *, GdkDragContext *context, gint, gint, GtkSelectionData *data,
                                    guint, guint, gpointer out) {
                         auto *received = static_cast<Drop *>(out);
                         received->action = gdk_drag_context_get_selected_action(context);
                         if (gchar **uris = gtk_selection_data_get_uris(data)) {
                             for (gchar **uri = uris; *uri != nullptr; ++uri) received->uris.emplace_back(*uri);
                             g_strfreev(uris);
                         }
                     }),
                     &drop);
    GtkWidget *target = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(target), 300, 300);
    gtk_window_move(GTK_WINDOW(target), 1100, 200);
    gtk_container_add(GTK_CONTAINER(target), area);
    gtk_widget_show_all(target);
    ASSERT_TRUE(waitUntil([&] { return gtk_widget_get_mapped(target); }, 5.0));
    runFor(0.3);

    const fs::path file = dataHome / "ORVELINCloud" / "Samples" / "Vox Chop 1.wav";
    const auto [x, y] = centreOf("chip-wav");
    ASSERT_TRUE(xdotool("mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " mousedown 1 mousemove --sync " +
                        std::to_string(x + 3) + " " + std::to_string(y + 4)));
    ASSERT_TRUE(waitUntil([&] { return !begun.empty(); }, 5.0));
    // The drag follows the pointer across in steps, as a hand would move it.
    for (int step = 1; step <= 10; ++step) {
        const int px = x + (1250 - x) * step / 10;
        const int py = y + (350 - y) * step / 10;
        ASSERT_TRUE(xdotool("mousemove --sync " + std::to_string(px) + " " + std::to_string(py)));
        runFor(0.05);
    }
    runFor(0.3);
    ASSERT_TRUE(xdotool("mouseup 1"));
    EXPECT_TRUE(waitUntil([&] { return !drop.uris.empty(); }, 5.0));
    ASSERT_EQ(drop.uris.size(), 1u);
    EXPECT_EQ(drop.uris[0], fileUrlFromPath(file));
    EXPECT_EQ(drop.action, GDK_ACTION_COPY);
    EXPECT_TRUE(fs::exists(file));
    gtk_widget_destroy(target);
}

// The shelf's sample let go over the editor's own page: the file is written
// and offered, and the editor stays on its page.
TEST_F(DragOutTest, ASampleDroppedBackOnTheEditorLeavesThePageInPlace) {
    if (!haveXdotool()) GTEST_SKIP() << "xdotool is not installed";
    const std::string page = webkit_web_view_get_uri(webView);
    const auto [x, y] = centreOf("chip-wav");
    const auto [dropX, dropY] = centreOf("rack");
    ASSERT_TRUE(xdotool("mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " mousedown 1 mousemove --sync " +
                        std::to_string(x + 3) + " " + std::to_string(y + 4)));
    ASSERT_TRUE(waitUntil([&] { return !begun.empty(); }, 5.0));
    for (int step = 1; step <= 8; ++step) {
        ASSERT_TRUE(xdotool("mousemove --sync " + std::to_string(x + (dropX - x) * step / 8) + " " +
                            std::to_string(y + (dropY - y) * step / 8)));
        runFor(0.05);
    }
    // Over the page, the pointer keeps moving a little while WebKit answers
    // the drag's first position.
    for (int wiggle = 1; wiggle <= 4; ++wiggle) {
        ASSERT_TRUE(xdotool("mousemove --sync " + std::to_string(dropX + wiggle) + " " + std::to_string(dropY)));
        runFor(0.1);
    }
    ASSERT_TRUE(xdotool("mouseup 1"));
    // WebKit opens a dropped file once the drop is done; give it time to.
    runFor(2.0);
    EXPECT_EQ(webkit_web_view_get_uri(webView), page);
    EXPECT_TRUE(evaluateTrue(webView, "document.getElementById('chip-wav')&&document.getElementById('key-big')"));
}

// The image rendered to a PNG and read back, pixel by pixel.
class DragImageTest : public testing::Test {
protected:
    struct Pixel {
        int red, green, blue, alpha;
    };
    static Pixel at(cairo_surface_t *surface, int px, int py) {
        const unsigned char *row = cairo_image_surface_get_data(surface) + py * cairo_image_surface_get_stride(surface);
        const auto value = *reinterpret_cast<const uint32_t *>(row + px * 4);
        return Pixel{static_cast<int>((value >> 16) & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                     static_cast<int>(value & 0xFF), static_cast<int>(value >> 24)};
    }
    // Through a PNG file and back, as a viewer would see it.
    static cairo_surface_t *roundTrip(cairo_surface_t *drawn) {
        const fs::path png = fs::temp_directory_path() / ("orvelin-drag-" + std::to_string(getpid()) + ".png");
        EXPECT_EQ(cairo_surface_write_to_png(drawn, png.c_str()), CAIRO_STATUS_SUCCESS);
        cairo_surface_destroy(drawn);
        cairo_surface_t *read = cairo_image_surface_create_from_png(png.c_str());
        fs::remove(png);
        return read;
    }
    static bool anyWhiteIn(cairo_surface_t *s, int x0, int x1) {
        for (int py = 9; py < 27; ++py)
            for (int px = x0; px < x1; ++px) {
                const Pixel p = at(s, px, py);
                if (p.red > 200 && p.green > 200 && p.blue > 200) return true;
            }
        return false;
    }
};

TEST_F(DragImageTest, PlateOutlineBadgeAndLabelWhereTheLayoutPutsThem) {
    const Rgba accent{1.0, 0.0, 0.0, 1.0};
    cairo_surface_t *image = roundTrip(drawDragImage("Loop.wav", "WAV", accent));
    ASSERT_EQ(cairo_image_surface_get_width(image), 236);
    ASSERT_EQ(cairo_image_surface_get_height(image), 36);
    EXPECT_EQ(at(image, 0, 0).alpha, 0) << "the corner outside the rounded plate";
    const Pixel plate = at(image, 230, 18);
    EXPECT_NEAR(plate.red, 23, 3);
    EXPECT_NEAR(plate.blue, 33, 3);
    EXPECT_NEAR(plate.alpha, 242, 3);
    const Pixel outline = at(image, 118, 1);
    EXPECT_GT(outline.red, 200);
    EXPECT_LT(outline.green, 60);
    bool badgeInAccent = false;
    for (int py = 10; py < 26; ++py)
        for (int px = 10; px < 50; ++px) badgeInAccent = badgeInAccent || (at(image, px, py).red > 200 && at(image, px, py).green < 80);
    EXPECT_TRUE(badgeInAccent);
    EXPECT_TRUE(anyWhiteIn(image, 56, 120));
    EXPECT_FALSE(anyWhiteIn(image, 10, 50)) << "the badge is drawn in the accent, not white";
    cairo_surface_destroy(image);
}

TEST_F(DragImageTest, ALongLabelIsCutInsideItsRectangle) {
    cairo_surface_t *image = roundTrip(drawDragImage(std::string(80, 'W'), "FILE", kDefaultPluginAccent));
    EXPECT_TRUE(anyWhiteIn(image, 200, 226)) << "the label reaches the end of its rectangle";
    EXPECT_FALSE(anyWhiteIn(image, 227, 236)) << "nothing is drawn past it";
    cairo_surface_destroy(image);
}

}  // namespace
