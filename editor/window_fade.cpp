/*
 * Fades windows by setting their opacity once per frame from a tick callback. A hover tick
 * compares the opacity the pointer asks for with the one the window has or is heading to, and
 * starts an animation only when they differ enough. The animation's record lives on the window, so
 * the tick callback, a later restart and the target query all read the same state.
 */
#include "editor/window_fade.h"

#include "editor/fade_rules.h"

namespace {

constexpr const char *kFadeKey = "orvelin-opacity-fade";

// One running animation of a window's opacity, kept on the window itself.
struct OpacityFade {
    double from = 1.0;
    double to = 1.0;
    gint64 startMicros = 0;
    // Zero while no animation runs; the other fields count only while it is set.
    guint tickId = 0;
};

OpacityFade *fadeOf(GtkWindow *window) {
    return static_cast<OpacityFade *>(g_object_get_data(G_OBJECT(window), kFadeKey));
}

gboolean stepFade(GtkWidget *widget, GdkFrameClock *, gpointer data) {
    auto *fade = static_cast<OpacityFade *>(data);
    // Progress follows the clock, not the number of frames, so a slow display takes bigger steps
    // over the same time. Microseconds become seconds: 50,000 gives 0.05.
    const double elapsed = static_cast<double>(g_get_monotonic_time() - fade->startMicros) / 1e6;
    gtk_widget_set_opacity(widget, fadeOpacityAt(fade->from, fade->to, elapsed));
    if (elapsed < kFadeSeconds) return G_SOURCE_CONTINUE;
    // Cleared because GTK drops the callback on the return below: a later fade must not remove it
    // a second time, and windowOpacityTarget must go back to reading the real opacity.
    fade->tickId = 0;
    return G_SOURCE_REMOVE;
}

void animateOpacity(GtkWindow *window, double target) {
    OpacityFade *fade = fadeOf(window);
    if (fade == nullptr) {
        fade = new OpacityFade;
        g_object_set_data_full(G_OBJECT(window), kFadeKey, fade,
                               [](gpointer data) { delete static_cast<OpacityFade *>(data); });
    }
    // A running fade is stopped first, so that two callbacks never drive one window. The new fade
    // starts from the opacity reached so far, which avoids a jump.
    if (fade->tickId != 0) gtk_widget_remove_tick_callback(GTK_WIDGET(window), fade->tickId);
    fade->from = gtk_widget_get_opacity(GTK_WIDGET(window));
    fade->to = target;
    fade->startMicros = g_get_monotonic_time();
    fade->tickId = gtk_widget_add_tick_callback(GTK_WIDGET(window), &stepFade, fade, nullptr);
}

bool windowVisible(GtkWindow *window) {
    GtkWidget *widget = GTK_WIDGET(window);
    if (!gtk_widget_get_visible(widget) || !gtk_widget_get_mapped(widget)) return false;
    GdkWindow *surface = gtk_widget_get_window(widget);
    // fadeWindowTowardsPointer relies on this check: it uses the window's GDK surface without
    // testing it again.
    if (surface == nullptr) return false;
    const GdkWindowState state = gdk_window_get_state(surface);
    return (state & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_WITHDRAWN)) == 0;
}

}  // namespace

// On false, x and y are left as they were.
bool pointerScreenPosition(double &x, double &y) {
    GdkDisplay *display = gdk_display_get_default();
    GdkSeat *seat = display != nullptr ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice *pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer == nullptr) return false;
    gdk_device_get_position_double(pointer, nullptr, &x, &y);
    return true;
}

double windowOpacityTarget(GtkWindow *window) {
    const OpacityFade *fade = fadeOf(window);
    if (fade != nullptr && fade->tickId != 0) return fade->to;
    return gtk_widget_get_opacity(GTK_WIDGET(window));
}

void fadeWindowTowardsPointer(GtkWindow *window, double pointerX, double pointerY) {
    if (window == nullptr || !windowVisible(window)) return;
    GdkRectangle extents{};
    // The frame extents include the window manager's borders and title bar, and are in root window
    // coordinates, like the pointer position.
    gdk_window_get_frame_extents(gtk_widget_get_window(GTK_WIDGET(window)), &extents);
    const ScreenFrame frame{static_cast<double>(extents.x), static_cast<double>(extents.y),
                            static_cast<double>(extents.width), static_cast<double>(extents.height)};
    const double target = fadeTarget(pointInFrame(pointerX, pointerY, frame));
    // A running fade counts at its end value: the window is on its way there.
    if (fadeNeeded(windowOpacityTarget(window), target)) animateOpacity(window, target);
}
