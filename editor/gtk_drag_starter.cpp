#include "editor/gtk_drag_starter.h"

#include "editor/drag_image.h"
#include "editor/editor_view.h"
#include "editor/web_view_target.h"

namespace {

constexpr const char *kDragSourceKey = "orvelin-drag-source-connected";
constexpr double kPointerInset = 18.0;

// The file reference of the drag in progress from this widget.
void dragDataGet(GtkWidget *widget, GdkDragContext *, GtkSelectionData *data, guint, guint, gpointer) {
    const auto *description = static_cast<const DragDescription *>(g_object_get_data(G_OBJECT(widget), kDragDescriptionKey));
    if (description == nullptr) return;
    gchar *uris[] = {const_cast<gchar *>(description->fileUrl.c_str()), nullptr};
    gtk_selection_data_set_uris(data, uris);
}

// The pressed or dragging event to start with: the one the mouse monitor
// kept when it belongs to the source's window, else one built at the pointer.
GdkEvent *dragEvent(OrvelinVarovAUHostView *hostView, GtkWidget *sourceWidget) {
    GdkWindow *target = gtk_widget_get_window(gtk_widget_get_toplevel(sourceWidget));
    const GdkEvent *recorded = hostViewLastMouseEvent(hostView);
    if (recorded != nullptr && recorded->any.window != nullptr &&
        (target == nullptr || gdk_window_get_toplevel(recorded->any.window) == target)) {
        return gdk_event_copy(recorded);
    }
    GdkEvent *event = gdk_event_new(GDK_MOTION_NOTIFY);
    GdkSeat *seat = gdk_display_get_default_seat(gtk_widget_get_display(sourceWidget));
    GdkDevice *pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
    double x = 0;
    double y = 0;
    if (target != nullptr && pointer != nullptr) {
        gdk_window_get_device_position_double(target, pointer, &x, &y, nullptr);
        event->motion.window = GDK_WINDOW(g_object_ref(target));
    }
    event->motion.x = x;
    event->motion.y = y;
    event->motion.state = GDK_BUTTON1_MASK;
    event->motion.time = GDK_CURRENT_TIME;
    if (pointer != nullptr) gdk_event_set_device(event, pointer);
    return event;
}

}  // namespace

GtkDragStarter::GtkDragStarter(OrvelinVarovAUHostView *hostView) { g_weak_ref_init(&hostView_, hostView); }

GtkDragStarter::~GtkDragStarter() { g_weak_ref_clear(&hostView_); }

void GtkDragStarter::beginNativeDrag(const std::string &fileUrl, const std::string &label, const std::string &badge,
                                     Rgba accent, std::shared_ptr<PageTarget> source) {
    if (fileUrl.empty()) return;
    auto *hostView = static_cast<OrvelinVarovAUHostView *>(g_weak_ref_get(&hostView_));
    if (hostView == nullptr) return;
    GtkWidget *sourceWidget = GTK_WIDGET(hostView);
    WebKitWebView *sourceWebView = nullptr;
    if (auto *target = dynamic_cast<WebViewTarget *>(source.get())) sourceWebView = target->webView();
    // The web view's parent, not the web view: the web view handles drags of
    // its own and would answer for this one.
    if (sourceWebView != nullptr && gtk_widget_get_parent(GTK_WIDGET(sourceWebView)) != nullptr) {
        sourceWidget = gtk_widget_get_parent(GTK_WIDGET(sourceWebView));
    }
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
        gdk_window_get_root_coords(eventWindow, x, y, &rootX, &rootY);
        int topX = 0;
        int topY = 0;
        if (GdkWindow *topWindow = gtk_widget_get_window(toplevel)) gdk_window_get_root_origin(topWindow, &topX, &topY);
        int widgetX = 0;
        int widgetY = 0;
        if (gtk_widget_translate_coordinates(toplevel, sourceWidget, rootX - topX, rootY - topY, &widgetX, &widgetY)) {
            x = widgetX;
            y = widgetY;
        }
    }

    // On the source widget before the drag begins: GTK emits drag-begin from
    // inside gtk_drag_begin_with_coordinates, and its handlers must find it.
    auto *description = new DragDescription{fileUrl, label.empty() ? fileUrl.substr(fileUrl.rfind('/') + 1) : label,
                                            badge.empty() ? "FILE" : badge, accent};
    g_object_set_data_full(G_OBJECT(sourceWidget), kDragDescriptionKey, description,
                           [](gpointer data) { delete static_cast<DragDescription *>(data); });

    GtkTargetList *targets = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add_uri_targets(targets, 0);
    GdkDragContext *context =
        gtk_drag_begin_with_coordinates(sourceWidget, targets, GDK_ACTION_COPY, GDK_BUTTON_PRIMARY, event, x, y);
    gtk_target_list_unref(targets);
    gdk_event_free(event);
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
