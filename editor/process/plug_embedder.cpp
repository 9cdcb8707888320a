#include "editor/process/plug_embedder.h"

#include <gdk/gdkx.h>
#include <gtk/gtkx.h>

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "editor/editor_facts.h"

static_assert(std::is_same_v<HostWindow, Window>);

namespace {

// XEmbed, as the embedder side speaks it.
constexpr long kXEmbedEmbeddedNotify = 0;
constexpr long kXEmbedWindowActivate = 1;
constexpr long kXEmbedFocusIn = 4;
constexpr long kXEmbedFocusCurrent = 0;

void sendXEmbed(GtkWidget *plug, long message, long detail, long data1) {
    GdkWindow *window = gtk_widget_get_window(plug);
    if (window == nullptr) return;
    Display *display = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(window));
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = GDK_WINDOW_XID(window);
    event.xclient.message_type = XInternAtom(display, "_XEMBED", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = message;
    event.xclient.data.l[2] = detail;
    event.xclient.data.l[3] = data1;
    gdk_x11_display_error_trap_push(gdk_window_get_display(window));
    XSendEvent(display, GDK_WINDOW_XID(window), False, NoEventMask, &event);
    XFlush(display);
    gdk_x11_display_error_trap_pop_ignored(gdk_window_get_display(window));
}

// Keys go to the window with the X input focus, which in a host is the
// host's own: the editor takes it, and tells the plug it is active and
// focused, as an XEmbed embedder would.
void takeFocus(GtkWidget *plug) {
    GdkWindow *window = gtk_widget_get_window(plug);
    if (window == nullptr || !gtk_widget_get_mapped(plug)) return;
    GdkDisplay *display = gdk_window_get_display(window);
    gdk_x11_display_error_trap_push(display);
    XSetInputFocus(GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(window), RevertToParent, CurrentTime);
    gdk_x11_display_error_trap_pop_ignored(display);
    sendXEmbed(plug, kXEmbedWindowActivate, 0, 0);
    sendXEmbed(plug, kXEmbedFocusIn, kXEmbedFocusCurrent, 0);
}

// A plug inside a window that speaks no XEmbed hears of no size of its own
// (its X window may already have that size, so no configure event ever
// comes): it is given one.
void placePlug(GtkWidget *plug, int width, int height) {
    gtk_window_resize(GTK_WINDOW(plug), width, height);
    if (GdkWindow *window = gtk_widget_get_window(plug)) gdk_window_resize(window, width, height);
    GtkAllocation allocation{0, 0, width, height};
    gtk_widget_size_allocate(plug, &allocation);
}

// The windows the editors live in belong to the host, which may destroy
// them at any moment (a plug-in window closed before its UI says so): a
// request on a window that has gone is not worth ending every other editor
// for, which GDK's own handler would do.
int ignoreXError(Display *, XErrorEvent *) { return 0; }

}  // namespace

std::optional<HostWindow> hostWindowOf(const nlohmann::json &place) {
    if (!place.is_object() || !place.value("window", nlohmann::json()).is_number_unsigned()) return std::nullopt;
    return static_cast<HostWindow>(place["window"].get<uint64_t>());
}

PlugSize openingSize(const nlohmann::json &place) {
    return {std::max(1, place.value("width", kEditorWidth)), std::max(1, place.value("height", kEditorHeight))};
}

void showEmbedded(GtkWidget *plug, HostWindow hostWindow, PlugSize size) {
    gtk_window_set_default_size(GTK_WINDOW(plug), size.width, size.height);
    gtk_widget_show_all(plug);
    // A plug waits for its embedder to map its X window, and a window that
    // knows nothing of XEmbed never does: the plug maps it itself.
    gdk_window_show(gtk_widget_get_window(plug));
    sendXEmbed(plug, kXEmbedEmbeddedNotify, 0, static_cast<long>(hostWindow));
    takeFocus(plug);
}

void resizePlug(GtkWidget *plug, const nlohmann::json &size) {
    if (!size.is_object()) return;
    const int width = size.value("width", 0);
    const int height = size.value("height", 0);
    if (width > 0 && height > 0) placePlug(plug, width, height);
}

// A click into the editor takes the focus from the host.
void focusOnPress(GtkWidget *plug, const GdkEvent *event) {
    if (event->type != GDK_BUTTON_PRESS || event->any.window == nullptr) return;
    if (gtk_widget_get_window(plug) == gdk_window_get_toplevel(event->any.window)) takeFocus(plug);
}

void ignoreXErrors() { XSetErrorHandler(&ignoreXError); }
