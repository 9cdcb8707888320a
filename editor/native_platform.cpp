/*
 * Connects the page bridge to GTK: it posts work to the main loop, starts file drags from a page's
 * widget and opens plug-in windows with web views of their own. The adapters hold the host view
 * and the windows through GWeakRef, so each use first asks for the object and gives up quietly
 * when it is gone. State that must follow a GTK object hangs on it as keyed data: the drag
 * description on the source widget, the PluginWindow on its window. A plug-in window is created,
 * loaded, shown and listed in windows_, and its destroy signal takes it out of that list again.
 */
#include "editor/native_platform.h"

#include <algorithm>
#include <utility>

#include "editor/drag_image.h"
#include "editor/file_chooser.h"
#include "editor/editor_view.h"
#include "editor/page_navigation.h"
#include "editor/web_view_config.h"
#include "editor/web_view_target.h"

namespace {

// Holds the GtkPluginWindow of a window; pluginWindowOf reads it back, and the handle's destructor
// clears it.
constexpr const char *kPluginWindowKey = "orvelin-plugin-window";
// A mark with no data behind it: present once the widget has its drag-data-get handler.
constexpr const char *kDragSourceKey = "orvelin-drag-source-connected";
constexpr double kPointerInset = 18.0;

// Runs a posted task once. Removing the source afterwards triggers the destroy notify given in
// post, which deletes the function, so it must not be deleted here too.
gboolean runTask(gpointer data) {
    (*static_cast<std::function<void()> *>(data))();
    return G_SOURCE_REMOVE;
}

// Gives a new strong reference, or null once the object is gone. The caller must unref what it
// gets, as beginNativeDrag and createPluginWindow do on their way out.
template <typename T>
T *strongRef(GWeakRef &ref) {
    return static_cast<T *>(g_weak_ref_get(&ref));
}

// The file reference of the drag in progress from this widget.
void dragDataGet(GtkWidget *widget, GdkDragContext *, GtkSelectionData *data, guint, guint, gpointer) {
    // Looked up when the drop target asks for the data, not when the drag starts, so it reads
    // whatever description the widget holds at that moment.
    const auto *description = static_cast<const DragDescription *>(g_object_get_data(G_OBJECT(widget), kDragDescriptionKey));
    if (description == nullptr) return;
    // GTK wants a null-terminated list and copies the strings, so casting away const changes
    // nothing in the description.
    gchar *uris[] = {const_cast<gchar *>(description->fileUrl.c_str()), nullptr};
    gtk_selection_data_set_uris(data, uris);
}

// The pressed or dragging event to start with: the one the mouse monitor
// kept when it belongs to the source's window, else one built at the pointer.
GdkEvent *dragEvent(OrvelinVarovAUHostView *hostView, GtkWidget *sourceWidget) {
    // The GDK window of the toplevel around the source; null while that toplevel is not realized.
    // In that case a recorded event from any window is accepted below.
    GdkWindow *target = gtk_widget_get_window(gtk_widget_get_toplevel(sourceWidget));
    const GdkEvent *recorded = hostViewLastMouseEvent(hostView);
    if (recorded != nullptr && recorded->any.window != nullptr &&
        (target == nullptr || gdk_window_get_toplevel(recorded->any.window) == target)) {
        // A copy, because the caller frees the event with gdk_event_free whichever way it was
        // made.
        return gdk_event_copy(recorded);
    }
    // With no usable recorded event, a motion with the left button held stands in for one. If
    // there is no window or pointer, it stays at 0, 0 and has no window, and beginNativeDrag then
    // skips its coordinate conversion.
    GdkEvent *event = gdk_event_new(GDK_MOTION_NOTIFY);
    GdkSeat *seat = gdk_display_get_default_seat(gtk_widget_get_display(sourceWidget));
    GdkDevice *pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
    double x = 0;
    double y = 0;
    if (target != nullptr && pointer != nullptr) {
        gdk_window_get_device_position_double(target, pointer, &x, &y, nullptr);
        // The event owns a reference to its window, which gdk_event_free releases; without the
        // extra ref here the window would lose one it still needs.
        event->motion.window = GDK_WINDOW(g_object_ref(target));
    }
    event->motion.x = x;
    event->motion.y = y;
    event->motion.state = GDK_BUTTON1_MASK;
    event->motion.time = GDK_CURRENT_TIME;
    // GTK takes the device to drag with from the event, so a built event has to name one.
    if (pointer != nullptr) gdk_event_set_device(event, pointer);
    return event;
}

}  // namespace

// The task moves to the heap because it runs after this call has returned. Default priority puts
// it ahead of GTK's redraws, and tasks posted one after another run in that order.
void GtkMainThreadPoster::post(std::function<void()> task) {
    // g_idle_add is safe from any thread; a task still queued when the
    // context goes away is dropped by its destroy notify.
    g_idle_add_full(G_PRIORITY_DEFAULT, &runTask, new std::function<void()>(std::move(task)),
                    [](gpointer data) { delete static_cast<std::function<void()> *>(data); });
}

// Weak, so that the starter does not keep the host view alive.
GtkDragStarter::GtkDragStarter(OrvelinVarovAUHostView *hostView) { g_weak_ref_init(&hostView_, hostView); }

GtkDragStarter::~GtkDragStarter() { g_weak_ref_clear(&hostView_); }

// Picks the widget to drag from, finds or builds the starting event, converts its position, hangs
// the description on the widget and only then starts the drag and sets its icon. Does nothing for
// an empty URL or when the host view is gone. The references to the host view and web view are
// held to the end, so neither goes away while GTK runs handlers.
void GtkDragStarter::beginNativeDrag(const std::string &fileUrl, const std::string &label, const std::string &badge,
                                     Rgba accent, std::shared_ptr<PageTarget> source) {
    if (fileUrl.empty()) return;
    auto *hostView = strongRef<OrvelinVarovAUHostView>(hostView_);
    if (hostView == nullptr) return;
    GtkWidget *sourceWidget = GTK_WIDGET(hostView);
    WebKitWebView *sourceWebView = nullptr;
    // A null source, or one that is not a WebViewTarget, leaves the host view itself as the drag
    // source.
    if (auto *target = dynamic_cast<WebViewTarget *>(source.get())) sourceWebView = target->webView();
    // The web view's parent, not the web view: the web view handles drags of
    // its own and would answer for this one.
    if (sourceWebView != nullptr && gtk_widget_get_parent(GTK_WIDGET(sourceWebView)) != nullptr) {
        sourceWidget = gtk_widget_get_parent(GTK_WIDGET(sourceWebView));
    }
    // Connected once per widget. Without the mark each further drag would add another handler, and
    // the data would be set several times for one request.
    if (g_object_get_data(G_OBJECT(sourceWidget), kDragSourceKey) == nullptr) {
        g_signal_connect(sourceWidget, "drag-data-get", G_CALLBACK(&dragDataGet), nullptr);
        g_object_set_data(G_OBJECT(sourceWidget), kDragSourceKey, GINT_TO_POINTER(1));
    }

    GdkEvent *event = dragEvent(hostView, sourceWidget);
    double eventX = 0;
    double eventY = 0;
    gdk_event_get_coords(event, &eventX, &eventY);
    int x = static_cast<int>(eventX);
    int y = static_cast<int>(eventY);
    if (GdkWindow *eventWindow = event->any.window; eventWindow != nullptr) {
        // Event coordinates are in the event's own GDK window; the drag wants
        // them in the source widget's.
        GtkWidget *toplevel = gtk_widget_get_toplevel(sourceWidget);
        int rootX = 0;
        int rootY = 0;
        // The position goes from the event's window to the root window, from there to the toplevel
        // and last to the source widget.
        gdk_window_get_root_coords(eventWindow, x, y, &rootX, &rootY);
        int topX = 0;
        int topY = 0;
        if (GdkWindow *topWindow = gtk_widget_get_window(toplevel)) gdk_window_get_root_origin(topWindow, &topX, &topY);
        int widgetX = 0;
        int widgetY = 0;
        // Fails when the widgets share no realized ancestor; x and y then keep the event's own
        // coordinates.
        if (gtk_widget_translate_coordinates(toplevel, sourceWidget, rootX - topX, rootY - topY, &widgetX, &widgetY)) {
            x = widgetX;
            y = widgetY;
        }
    }

    // On the source widget before the drag begins: GTK emits drag-begin from
    // inside gtk_drag_begin_with_coordinates, and its handlers must find it.
    auto *description = new DragDescription{fileUrl, label.empty() ? fileUrl.substr(fileUrl.rfind('/') + 1) : label,
                                            badge.empty() ? "FILE" : badge, accent};
    // The widget owns the description from here on. It stays after the drag ends, and the next
    // drag from the same widget replaces and frees it.
    g_object_set_data_full(G_OBJECT(sourceWidget), kDragDescriptionKey, description,
                           [](gpointer data) { delete static_cast<DragDescription *>(data); });

    GtkTargetList *targets = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add_uri_targets(targets, 0);
    GdkDragContext *context =
        gtk_drag_begin_with_coordinates(sourceWidget, targets, GDK_ACTION_COPY, GDK_BUTTON_PRIMARY, event, x, y);
    gtk_target_list_unref(targets);
    gdk_event_free(event);
    // Null when GTK could not start the drag; there is then no icon to set.
    if (context != nullptr) {
        cairo_surface_t *image = drawDragImage(description->label, description->badge, accent);
        // The pointer sits 18 points in from the left edge, halfway up.
        cairo_surface_set_device_offset(image, -kPointerInset, -DragImageLayout::kHeight / 2);
        gtk_drag_set_icon_surface(context, image);
        cairo_surface_destroy(image);
    }
    if (sourceWebView != nullptr) g_object_unref(sourceWebView);
    g_object_unref(hostView);
}

// Does not take a reference of its own: the caller passes one in, and the destructor releases it.
GtkPluginWindow::GtkPluginWindow(GtkWindow *window) {
    g_weak_ref_init(&window_, window);
    g_object_set_data(G_OBJECT(window), kPluginWindowKey, this);
}

// Clears the key first, so that pluginWindowOf cannot return a deleted handle, then drops the
// reference taken in createPluginWindow. The weak reference goes last because window() reads it.
// The window itself is not closed here.
GtkPluginWindow::~GtkPluginWindow() {
    if (GtkWindow *window = this->window()) {
        g_object_set_data(G_OBJECT(window), kPluginWindowKey, nullptr);
        g_object_unref(window);
    }
    g_weak_ref_clear(&window_);
}

// Returns a borrowed pointer: the strong reference from g_weak_ref_get is dropped at once, so the
// result is good only while something else holds the window. Do not unref it or keep it across
// calls that may destroy the window.
GtkWindow *GtkPluginWindow::window() const {
    auto *window = static_cast<GtkWindow *>(g_weak_ref_get(const_cast<GWeakRef *>(&window_)));
    if (window != nullptr) g_object_unref(window);
    return window;
}

// A minimized window counts as not visible. A shown widget without a GDK window yet has no state
// to ask for and counts as visible.
bool GtkPluginWindow::isVisible() const {
    GtkWindow *window = this->window();
    if (window == nullptr || !gtk_widget_get_visible(GTK_WIDGET(window))) return false;
    GdkWindow *gdkWindow = gtk_widget_get_window(GTK_WIDGET(window));
    return gdkWindow == nullptr || (gdk_window_get_state(gdkWindow) & GDK_WINDOW_STATE_ICONIFIED) == 0;
}

void GtkPluginWindow::bringToFront() {
    if (GtkWindow *window = this->window()) gtk_window_present(window);
}

// Destroys the window rather than hiding it, so the destroy handler from createPluginWindow also
// takes it out of the host's list.
void GtkPluginWindow::close() {
    if (GtkWindow *window = this->window()) gtk_widget_destroy(GTK_WIDGET(window));
}

// Null for a null window, for one that no GtkPluginWindow wraps, and once its handle has been
// deleted.
const PluginWindow *pluginWindowOf(GtkWindow *window) {
    if (window == nullptr) return nullptr;
    return static_cast<const PluginWindow *>(g_object_get_data(G_OBJECT(window), kPluginWindowKey));
}

GtkPluginWindowHost::GtkPluginWindowHost(OrvelinVarovAUHostView *hostView) { g_weak_ref_init(&hostView_, hostView); }

GtkPluginWindowHost::~GtkPluginWindowHost() { g_weak_ref_clear(&hostView_); }

// The work area leaves out panels and docks. A display need not name a primary monitor, so the
// first one is used instead; with no display or monitor there is no frame.
std::optional<WindowFrame> GtkPluginWindowHost::mainScreenVisibleFrame() {
    GdkDisplay *display = gdk_display_get_default();
    if (display == nullptr) return std::nullopt;
    GdkMonitor *monitor = gdk_display_get_primary_monitor(display);
    if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
    if (monitor == nullptr) return std::nullopt;
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    return WindowFrame{static_cast<double>(area.x), static_cast<double>(area.y), static_cast<double>(area.width),
                       static_cast<double>(area.height)};
}

// Builds the window and its web view, loads the page, shows the window and returns the handle to
// it. Returns null when the host view is gone.
std::shared_ptr<PluginWindow> GtkPluginWindowHost::createPluginWindow(const PluginWindowSetup &setup) {
    auto *hostView = strongRef<OrvelinVarovAUHostView>(hostView_);
    if (hostView == nullptr) return nullptr;

    GtkWidget *widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow *window = GTK_WINDOW(widget);
    gtk_window_set_title(window, setup.title.c_str());
    gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_UTILITY);
    gtk_window_set_keep_above(window, TRUE);
    gtk_window_set_resizable(window, TRUE);
    gtk_window_set_default_size(window, static_cast<int>(setup.contentFrame.width),
                                static_cast<int>(setup.contentFrame.height));
    gtk_window_move(window, static_cast<int>(setup.contentFrame.x), static_cast<int>(setup.contentFrame.y));
    const GdkRGBA background{kPluginWindowBackground.red, kPluginWindowBackground.green, kPluginWindowBackground.blue,
                             kPluginWindowBackground.alpha};

    const WebViewConfig config = makeConfiguredWebViewConfig(hostView);
    WebKitWebView *webView = config.makeWebView(WEBKIT_TYPE_WEB_VIEW, hostViewWebView(hostView));
    webkit_web_view_set_background_color(webView, &background);
    g_signal_connect(webView, "run-file-chooser", G_CALLBACK(&runOpenPanel), nullptr);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(webView));
    hostViewAdoptChildWindow(hostView, window);

    const PluginPageLoad &page = setup.page;
    // Null for a path that is not absolute. HTML text then cannot be given a base, and the index
    // file is tried instead; if that fails as well, the window opens without a page.
    gchar *folderUri = g_filename_to_uri(page.folder.c_str(), nullptr, nullptr);
    if (page.html && folderUri != nullptr) {
        const std::string base = std::string(folderUri) + "/";
        loadOwnPageHtml(webView, page.html->c_str(), base.c_str());
    } else if (gchar *fileUri = g_filename_to_uri(page.indexFile.c_str(), nullptr, nullptr)) {
        loadOwnPageUri(webView, fileUri);
        g_free(fileUri);
    }
    g_free(folderUri);
    gtk_widget_show_all(widget);

    windows_->push_back(window);
    // The handler holds its own shared_ptr to the list, so a window that outlives this host can
    // still erase itself. The copy is deleted along with the signal connection.
    g_signal_connect_data(window, "destroy", G_CALLBACK(+[](GtkWidget *destroyed, gpointer data) {
                              std::erase(**static_cast<std::shared_ptr<std::vector<GtkWindow *>> *>(data),
                                         GTK_WINDOW(destroyed));
                          }),
                          new std::shared_ptr<std::vector<GtkWindow *>>(windows_),
                          [](gpointer data, GClosure *) {
                              delete static_cast<std::shared_ptr<std::vector<GtkWindow *>> *>(data);
                          },
                          GConnectFlags{});
    // The table holds the window through this handle; GTK's own reference
    // to a toplevel ends when it is destroyed.
    auto handle = std::make_shared<GtkPluginWindow>(GTK_WINDOW(g_object_ref(window)));
    g_object_unref(hostView);
    return handle;
}

// A copy of plain pointers without references; a window destroyed afterwards leaves its pointer
// dangling in the copy.
std::vector<GtkWindow *> GtkPluginWindowHost::liveWindows() const { return *windows_; }

// Loops over a copy because the destroy handler erases from windows_ during the loop, which would
// invalidate its iterators.
void GtkPluginWindowHost::destroyAll() {
    // Each destroy takes its window out of the list.
    for (GtkWindow *window : std::vector<GtkWindow *>(*windows_)) gtk_widget_destroy(GTK_WIDGET(window));
}
