/*
 * Implements the host view, a GtkBin around the editor's web view. hostViewNew sets up the
 * services, the mouse monitor and the timers, then the web view, and loads the page last. Page
 * messages pass through hostViewDidReceiveScriptMessage to the core, while meterTick sends
 * readings the other way. All of this shares one HostViewState, which outlives destroy and is
 * deleted in finalize, so code that runs in between must accept a null web view. Timers, the
 * monitor and child-window handlers hold the view weakly.
 */
#include "editor/editor_view.h"

#include <gtk/gtkx.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "editor/editor_facts.h"
#include "editor/editor_services.h"
#include "editor/fade_rules.h"
#include "editor/file_chooser.h"
#include "editor/meter_frames_log.h"
#include "editor/mouse_monitor.h"
#include "editor/native_platform.h"
#include "editor/page_value_from_script.h"
#include "editor/page_navigation.h"
#include "editor/web_view.h"
#include "editor/web_view_config.h"
#include "editor/web_view_target.h"
#include "editor/window_fade.h"

namespace {

// Stops the page's sound through its globals. The tests let it run in a page that defines neither,
// and the catch swallows anything thrown on the way.
constexpr const char *kSilenceScript =
    "try{if(window.playing!==undefined)window.playing=false;if(window.ctx&&window.ctx.close)window.ctx.close();}"
    "catch(_){}";

// A weak hold on the host view for closures that outlive a call: timers, the
// monitor, child-window close handlers. They do nothing once it is gone.
class WeakHostView {
public:
    explicit WeakHostView(OrvelinVarovAUHostView *view) { g_weak_ref_init(&ref_, view); }
    ~WeakHostView() { g_weak_ref_clear(&ref_); }
    // GLib records the address of a GWeakRef, so the hold must stay where it was initialised and
    // cannot be copied.
    WeakHostView(const WeakHostView &) = delete;
    WeakHostView &operator=(const WeakHostView &) = delete;

    // A strong reference for the length of one call, or null.
    struct Strong {
        // g_weak_ref_get has already added the reference, so it is only stored here and released
        // in the destructor; taking another would leak the view.
        explicit Strong(gpointer held) : view(static_cast<OrvelinVarovAUHostView *>(held)) {}
        ~Strong() {
            if (view != nullptr) g_object_unref(view);
        }
        Strong(const Strong &) = delete;
        Strong &operator=(const Strong &) = delete;
        OrvelinVarovAUHostView *view;
    };
    // The result is built directly in the caller's variable, which is why Strong can do without
    // copy and move constructors.
    Strong get() { return Strong(g_weak_ref_get(&ref_)); }

private:
    GWeakRef ref_;
};

// Belongs to the timer source, whose destroy notify deletes it, so it can outlive the view but not
// the timer.
struct MeterTimerHold {
    explicit MeterTimerHold(OrvelinVarovAUHostView *view) : hostView(view) {}
    WeakHostView hostView;
    MeterFeedState meter;     // shared by every tick of this timer
    unsigned pageLoads = 0;   // the host view's count when the feed last looked
};

}  // namespace

struct HostViewState {
    // Borrowed: the core's table must outlive the view.
    const OrvelinCoreInterface *core = nullptr;
    int naturalWidth = 1;
    int naturalHeight = 1;
    WebKitWebView *webView = nullptr;  // one reference, besides the container's
    unsigned mouseMonitor = 0;
    guint hoverMonitor = 0;
    guint meterTimer = 0;
    unsigned pageLoads = 0;  // pages that finished loading in the web view
    // An owned copy, replaced by rememberMouseEvent and freed in finalize.
    GdkEvent *lastMouseEvent = nullptr;
    std::shared_ptr<GtkPluginWindowHost> windowHost;
    // Declared after the window host it holds, so it goes first.
    std::unique_ptr<BridgeServices> services;
    NativeServices *native = nullptr;  // the same object as services, when native
};

struct _OrvelinVarovAUHostView {
    GtkBin parent_instance;
    // A pointer, because GObject allocates the instance without running C++ constructors; init
    // creates the state and finalize deletes it.
    HostViewState *state;
};

G_DEFINE_TYPE(OrvelinVarovAUHostView, orvelin_varov_au_host_view, GTK_TYPE_BIN)

namespace {

HostViewState &stateOf(OrvelinVarovAUHostView *view) { return *view->state; }

// Keeps an event only when it happened in the view's own window or in a live child window; others
// leave the earlier copy in place. Top-level GDK windows are compared, since the event may name a
// window nested inside one.
void rememberMouseEvent(OrvelinVarovAUHostView *view, GdkEvent *event) {
    GdkWindow *eventWindow = event->any.window;
    if (eventWindow == nullptr) return;
    GdkWindow *eventToplevel = gdk_window_get_toplevel(eventWindow);
    HostViewState &state = stateOf(view);
    GtkWidget *toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
    bool ours = GTK_IS_WINDOW(toplevel) && gtk_widget_get_window(toplevel) == eventToplevel;
    if (!ours && state.windowHost) {
        for (GtkWindow *window : state.windowHost->liveWindows()) {
            ours = ours || gtk_widget_get_window(GTK_WIDGET(window)) == eventToplevel;
        }
    }
    if (!ours) return;
    // Storing a new copy frees the old one, so a pointer got from hostViewLastMouseEvent must not
    // be kept past the next mouse event.
    if (state.lastMouseEvent != nullptr) gdk_event_free(state.lastMouseEvent);
    state.lastMouseEvent = gdk_event_copy(event);
}

// Every path keeps the source running: its id stays in hoverMonitor, and destroy would pass a
// stale id to g_source_remove if the timer had ended itself.
gboolean hoverTick(gpointer data) {
    WeakHostView::Strong hold = static_cast<WeakHostView *>(data)->get();
    if (hold.view == nullptr) return G_SOURCE_CONTINUE;
    double x = 0;
    double y = 0;
    if (!pointerScreenPosition(x, y)) return G_SOURCE_CONTINUE;
    GtkWidget *toplevel = gtk_widget_get_toplevel(GTK_WIDGET(hold.view));
    // A plug's window belongs to the host that embeds it: only its own
    // windows fade.
    if (gtk_widget_is_toplevel(toplevel) && GTK_IS_WINDOW(toplevel) && !GTK_IS_PLUG(toplevel)) {
        fadeWindowTowardsPointer(GTK_WINDOW(toplevel), x, y);
    }
    // Child windows fade even when the view itself sits in a plug.
    for (GtkWindow *window : hostViewLiveChildWindows(hold.view)) fadeWindowTowardsPointer(window, x, y);
    return G_SOURCE_CONTINUE;
}

// On screen: mapped, in a window that is not minimised. Every reading makes
// the web process restyle, paint and composite, which a host needs for audio
// while nobody is looking.
bool pageOnScreen(WebKitWebView *webView) {
    GtkWidget *widget = GTK_WIDGET(webView);
    if (!gtk_widget_get_mapped(widget)) return false;
    GdkWindow *toplevel = gtk_widget_get_window(gtk_widget_get_toplevel(widget));
    // A toplevel without a GDK window has no minimised state to ask about and counts as on screen.
    return toplevel == nullptr || (gdk_window_get_state(toplevel) & GDK_WINDOW_STATE_ICONIFIED) == 0;
}

// Asks the core for at most one line per tick and runs it in the page. Like hoverTick it never
// ends itself, so that destroy removes a live source.
gboolean meterTick(gpointer data) {
    auto *timer = static_cast<MeterTimerHold *>(data);
    WeakHostView::Strong hold = timer->hostView.get();
    if (hold.view == nullptr) return G_SOURCE_CONTINUE;
    HostViewState &state = stateOf(hold.view);
    if (state.webView == nullptr) return G_SOURCE_CONTINUE;
    // The timer starts at 0, so the first finished load makes the counts 0 and 1 and clears the
    // last line once; the next tick finds them equal. This must come before the core is asked,
    // which is given the same meter state.
    if (timer->pageLoads != state.pageLoads) {
        // A new page has seen no reading yet, not even the one sent last.
        timer->pageLoads = state.pageLoads;
        timer->meter.lastLine.clear();
    }
    timer->meter.pageVisible = pageOnScreen(state.webView);
    if (std::optional<std::string> line = state.core->meterFeedTick(timer->meter)) {
        evaluateInPage(state.webView, *line);
    }
    return G_SOURCE_CONTINUE;
}

// Runs from the window's destroy signal, when the host view may already be gone; then there is no
// table left to tell.
void childWindowDestroyed(GtkWidget *window, gpointer data) {
    WeakHostView::Strong hold = static_cast<WeakHostView *>(data)->get();
    if (hold.view != nullptr) hostViewWindowWillClose(hold.view, GTK_WINDOW(window));
}

// Closes every child plug-in window: the table's through the table, which
// empties it, then any window it no longer held.
void closeChildPluginWindows(HostViewState &state) {
    if (state.native != nullptr) state.native->childPluginWindows().closeAll();
    if (state.windowHost) state.windowHost->destroyAll();
}

// Does nothing when the folder is empty or holds no regular index.html. A page that reads as valid
// UTF-8 is loaded as text; one that does not is loaded by its file URI.
void loadPluginPage(WebKitWebView *webView, const std::string &resourcesFolder) {
    if (resourcesFolder.empty()) return;
    const std::string path = resourcesFolder + "/index.html";
    if (!g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR)) return;
    gchar *text = nullptr;
    gsize length = 0;
    // Given a length, g_utf8_validate also refuses NUL bytes, so the text passed on as a C string
    // is not cut short.
    if (g_file_get_contents(path.c_str(), &text, &length, nullptr) && g_utf8_validate(text, static_cast<gssize>(length), nullptr)) {
        // The folder as base, so the page's relative references resolve
        // inside it.
        gchar *folderUri = g_filename_to_uri(resourcesFolder.c_str(), nullptr, nullptr);
        if (folderUri != nullptr) {
            const std::string base = std::string(folderUri) + "/";
            loadOwnPageHtml(webView, text, base.c_str());
            g_free(folderUri);
        }
    } else {
        gchar *fileUri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
        if (fileUri != nullptr) loadOwnPageUri(webView, fileUri);
        g_free(fileUri);
    }
    // Also reached when reading failed; text is then still null, which g_free accepts.
    g_free(text);
}

// The minimum of 1 lets a container make the view smaller than its natural size; the height works
// the same way.
void preferredWidth(GtkWidget *widget, gint *minimum, gint *natural) {
    *minimum = 1;
    *natural = stateOf(ORVELIN_VAROV_AU_HOST_VIEW(widget)).naturalWidth;
}

void preferredHeight(GtkWidget *widget, gint *minimum, gint *natural) {
    *minimum = 1;
    *natural = stateOf(ORVELIN_VAROV_AU_HOST_VIEW(widget)).naturalHeight;
}

// The child gets the whole allocation unchanged: the view has no window of its own, so both use
// the same coordinates.
void sizeAllocate(GtkWidget *widget, GtkAllocation *allocation) {
    gtk_widget_set_allocation(widget, allocation);
    GtkWidget *child = gtk_bin_get_child(GTK_BIN(widget));
    if (child == nullptr || !gtk_widget_get_visible(child)) return;
    // The answer is not needed, but GTK warns when a widget is allocated a size without having
    // been asked for its preferred one.
    gtk_widget_get_preferred_size(child, nullptr, nullptr);
    gtk_widget_size_allocate(child, allocation);
}

// The background goes first, because the parent class then draws the web view over it.
gboolean draw(GtkWidget *widget, cairo_t *cr) {
    cairo_set_source_rgb(cr, kEditorBackgroundRed, kEditorBackgroundGreen, kEditorBackgroundBlue);
    cairo_paint(cr);
    return GTK_WIDGET_CLASS(orvelin_varov_au_host_view_parent_class)->draw(widget, cr);
}

// The view entered or left a window. Leaving one blanks the page and closes
// the child windows; nothing reloads the page if the view comes back.
void hierarchyChanged(GtkWidget *widget, GtkWidget *previousToplevel) {
    if (GTK_WIDGET_CLASS(orvelin_varov_au_host_view_parent_class)->hierarchy_changed != nullptr) {
        GTK_WIDGET_CLASS(orvelin_varov_au_host_view_parent_class)->hierarchy_changed(widget, previousToplevel);
    }
    // For a widget outside any window this gives its topmost ancestor, possibly the widget itself,
    // so the result has to be tested before it counts as a window.
    GtkWidget *toplevel = gtk_widget_get_toplevel(widget);
    if (gtk_widget_is_toplevel(toplevel) && GTK_IS_WINDOW(toplevel)) return;
    HostViewState &state = stateOf(ORVELIN_VAROV_AU_HOST_VIEW(widget));
    silenceWebView(state.webView);
    closeChildPluginWindows(state);
}

// GTK may run this more than once, so each id and the web view are cleared as they are released.
// The monitor and timers go first, so none of them fires during the teardown; the page is silenced
// while it is still held, and the parent class destroys the child last. The state stays for calls
// that arrive before finalize.
void destroy(GtkWidget *widget) {
    HostViewState &state = stateOf(ORVELIN_VAROV_AU_HOST_VIEW(widget));
    if (state.mouseMonitor != 0) {
        removeMouseMonitor(state.mouseMonitor);
        state.mouseMonitor = 0;
    }
    if (state.hoverMonitor != 0) {
        // Removing a source also runs its destroy notify, which deletes the weak hold made in
        // hostViewNew.
        g_source_remove(state.hoverMonitor);
        state.hoverMonitor = 0;
    }
    if (state.meterTimer != 0) {
        g_source_remove(state.meterTimer);
        state.meterTimer = 0;
    }
    if (state.webView != nullptr) {
        silenceWebView(state.webView);
        removeMessageChannels(webkit_web_view_get_user_content_manager(state.webView));
    }
    closeChildPluginWindows(state);
    // Leaves the pointer null, which is what meterTick and the message handler test for.
    if (state.webView != nullptr) g_clear_object(&state.webView);
    GTK_WIDGET_CLASS(orvelin_varov_au_host_view_parent_class)->destroy(widget);
}

// Deleting the state also releases the services and the window host, which destroy leaves in
// place.
void finalize(GObject *object) {
    HostViewState *state = ORVELIN_VAROV_AU_HOST_VIEW(object)->state;
    if (state->lastMouseEvent != nullptr) gdk_event_free(state->lastMouseEvent);
    delete state;
    G_OBJECT_CLASS(orvelin_varov_au_host_view_parent_class)->finalize(object);
}

}  // namespace

static void orvelin_varov_au_host_view_class_init(OrvelinVarovAUHostViewClass *klass) {
    GtkWidgetClass *widgetClass = GTK_WIDGET_CLASS(klass);
    widgetClass->get_preferred_width = &preferredWidth;
    widgetClass->get_preferred_height = &preferredHeight;
    widgetClass->size_allocate = &sizeAllocate;
    widgetClass->draw = &draw;
    widgetClass->hierarchy_changed = &hierarchyChanged;
    widgetClass->destroy = &destroy;
    G_OBJECT_CLASS(klass)->finalize = &finalize;
}

static void orvelin_varov_au_host_view_init(OrvelinVarovAUHostView *view) {
    view->state = new HostViewState;
    // The view draws into its parent's GDK window instead of creating one.
    gtk_widget_set_has_window(GTK_WIDGET(view), FALSE);
}

GtkWidget *hostViewNew(const OrvelinCoreInterface &core, int width, int height, WebKitWebView *shareProcessWith) {
    auto *view = ORVELIN_VAROV_AU_HOST_VIEW(g_object_new(ORVELIN_TYPE_VAROV_AU_HOST_VIEW, nullptr));
    HostViewState &state = stateOf(view);
    // Only the address is kept, so a temporary must not be passed as core.
    state.core = &core;
    state.naturalWidth = width;
    state.naturalHeight = height;
    // Has to exist before the services, which share it.
    state.windowHost = std::make_shared<GtkPluginWindowHost>(view);
    if (std::unique_ptr<BridgeServices> native = makeEditorServices(core, view, state.windowHost)) {
        // The unchecked cast relies on makeEditorServices returning a NativeServices whenever it
        // returns anything.
        state.native = static_cast<NativeServices *>(native.get());
        state.services = std::move(native);
    } else {
        state.services = std::make_unique<BridgeServices>();
    }

    // Shared, because WeakHostView cannot be copied and copies of the closure still need the same
    // hold.
    auto monitorHold = std::make_shared<WeakHostView>(view);
    state.mouseMonitor = addMouseMonitor([monitorHold](GdkEvent *event) {
        WeakHostView::Strong hold = monitorHold->get();
        if (hold.view != nullptr) rememberMouseEvent(hold.view, event);
    });
    state.hoverMonitor = g_timeout_add_full(G_PRIORITY_DEFAULT, kHoverTimerMs, &hoverTick, new WeakHostView(view),
                                            [](gpointer data) { delete static_cast<WeakHostView *>(data); });
    const auto meterMs = static_cast<guint>(kEditorMeterInterval.count());
    state.meterTimer = g_timeout_add_full(G_PRIORITY_DEFAULT, meterMs, &meterTick, new MeterTimerHold(view),
                                          [](gpointer data) { delete static_cast<MeterTimerHold *>(data); });

    const WebViewConfig config = makeConfiguredWebViewConfig(view);
    WebKitWebView *webView = config.makeWebView(ORVELIN_TYPE_VAROV_AU_WEB_VIEW, shareProcessWith);
    // Takes the view's own reference, turning a floating one into a real one. The container adds
    // another below, so the pointer stays good until destroy drops it.
    state.webView = WEBKIT_WEB_VIEW(g_object_ref_sink(webView));
    // The page's own background takes over once it paints; until then the
    // web view shows the host view's colour rather than a white flash.
    const GdkRGBA background{kEditorBackgroundRed, kEditorBackgroundGreen, kEditorBackgroundBlue, 1.0};
    webkit_web_view_set_background_color(webView, &background);
    g_signal_connect(webView, "run-file-chooser", G_CALLBACK(&runOpenPanel), nullptr);
    // Connected before the page is loaded, so the first load is counted too. The connection ends
    // with the host view, so the handler cannot see a dead one.
    g_signal_connect_object(webView, "load-changed", G_CALLBACK(+[](WebKitWebView *, WebKitLoadEvent event, gpointer data) {
                                if (event == WEBKIT_LOAD_FINISHED) ++stateOf(ORVELIN_VAROV_AU_HOST_VIEW(data)).pageLoads;
                            }),
                            view, G_CONNECT_DEFAULT);
    startMeterFramesLog(webView);
    gtk_container_add(GTK_CONTAINER(view), GTK_WIDGET(webView));
    gtk_widget_show(GTK_WIDGET(webView));
    gtk_widget_show(GTK_WIDGET(view));

    loadPluginPage(webView, core.resourcesPath);
    return GTK_WIDGET(view);
}

const OrvelinCoreInterface &hostViewCore(OrvelinVarovAUHostView *view) { return *stateOf(view).core; }

WebKitWebView *hostViewWebView(OrvelinVarovAUHostView *view) { return stateOf(view).webView; }

const GdkEvent *hostViewLastMouseEvent(OrvelinVarovAUHostView *view) { return stateOf(view).lastMouseEvent; }

// The table belongs to the services, so the pointer is good only as long as the view's state. It
// is null when the services are the plain BridgeServices.
ChildPluginWindows *hostViewChildPluginWindows(OrvelinVarovAUHostView *view) {
    NativeServices *native = stateOf(view).native;
    return native != nullptr ? &native->childPluginWindows() : nullptr;
}

GtkWindow *hostViewChildPluginWindow(OrvelinVarovAUHostView *view, const std::string &slug) {
    ChildPluginWindows *windows = hostViewChildPluginWindows(view);
    if (windows == nullptr) return nullptr;
    const std::shared_ptr<PluginWindow> window = windows->windowFor(slug);
    // Gives null both for an unknown slug's empty pointer and for a window that is not a GTK one.
    // The GtkWindow returned carries no extra reference.
    auto *gtkWindow = dynamic_cast<GtkPluginWindow *>(window.get());
    return gtkWindow != nullptr ? gtkWindow->window() : nullptr;
}

std::vector<GtkWindow *> hostViewLiveChildWindows(OrvelinVarovAUHostView *view) {
    const HostViewState &state = stateOf(view);
    return state.windowHost ? state.windowHost->liveWindows() : std::vector<GtkWindow *>{};
}

// The window may outlive the view, so the handler gets its own weak hold, deleted together with
// the signal connection.
void hostViewAdoptChildWindow(OrvelinVarovAUHostView *view, GtkWindow *window) {
    g_signal_connect_data(window, "destroy", G_CALLBACK(&childWindowDestroyed), new WeakHostView(view),
                          [](gpointer data, GClosure *) { delete static_cast<WeakHostView *>(data); },
                          GConnectFlags{});
}

void hostViewWindowWillClose(OrvelinVarovAUHostView *view, GtkWindow *window) {
    if (window == nullptr) return;
    // The window's content is either the web view itself or a container whose
    // direct children hold the pages.
    GtkWidget *content = gtk_bin_get_child(GTK_BIN(window));
    // The type checks also answer false for null, so a window without content skips both branches.
    if (WEBKIT_IS_WEB_VIEW(content)) {
        silenceWebView(WEBKIT_WEB_VIEW(content));
    } else if (GTK_IS_CONTAINER(content)) {
        GList *children = gtk_container_get_children(GTK_CONTAINER(content));
        for (GList *child = children; child != nullptr; child = child->next) {
            if (WEBKIT_IS_WEB_VIEW(child->data)) silenceWebView(WEBKIT_WEB_VIEW(child->data));
        }
        // Frees only the list; the children belong to the container.
        g_list_free(children);
    }
    ChildPluginWindows *windows = hostViewChildPluginWindows(view);
    // A window without a PluginWindow behind it still has its pages silenced, but the table is not
    // told about it.
    if (const PluginWindow *pluginWindow = pluginWindowOf(window); windows != nullptr && pluginWindow != nullptr) {
        windows->windowClosing(*pluginWindow);
    }
}

// The script is sent before the blank page, because loading that page discards the globals the
// script needs to reach. A null web view is accepted, which hierarchyChanged relies on.
void silenceWebView(WebKitWebView *webView) {
    if (webView == nullptr) return;
    evaluateInPage(webView, kSilenceScript);
    webkit_web_view_load_html(webView, "", nullptr);
}

void hostViewDidReceiveScriptMessage(OrvelinVarovAUHostView *view, const char *channel, JSCValue *body,
                                     WebKitWebView *source) {
    HostViewState &state = stateOf(view);
    // After destroy the web view is null, and a late message is dropped here.
    if (state.webView == nullptr || state.core == nullptr) return;
    try {
        const std::optional<PageValue> value = pageValueFromScript(body);
        if (!value) return;
        // The sending page and the editor's main page are passed separately, since source need not
        // be the main web view. A body that pageValueFromScript cannot turn into a value never
        // gets this far.
        state.core->dispatchPageMessage(channel, *value, pageTargetFor(source), pageTargetFor(state.webView),
                                        *state.services, *state.core->settings);
    } catch (...) {
        // A signal handler must not unwind into GTK; a message that could not
        // even be read has no one to answer.
    }
}
