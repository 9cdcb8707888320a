/*
 * Wraps a GtkWindow for the bridge and lets code holding only the window find the wrapper again,
 * through a pointer the constructor stores on it.
 */
#include "editor/gtk_plugin_window.h"

namespace {

constexpr const char *kPluginWindowKey = "orvelin-plugin-window";

}  // namespace

GtkPluginWindow::GtkPluginWindow(GtkWindow *window) {
    g_weak_ref_init(&window_, window);
    g_object_set_data(G_OBJECT(window), kPluginWindowKey, this);
}

GtkPluginWindow::~GtkPluginWindow() {
    if (GtkWindow *window = this->window()) {
        // The window can outlive the wrapper; without this, pluginWindowOf would return a deleted
        // object.
        g_object_set_data(G_OBJECT(window), kPluginWindowKey, nullptr);
        g_object_unref(window);
    }
    g_weak_ref_clear(&window_);
}

GtkWindow *GtkPluginWindow::window() const {
    auto *window = static_cast<GtkWindow *>(g_weak_ref_get(const_cast<GWeakRef *>(&window_)));
    // Callers get a borrowed pointer: the reference taken by the lookup is given back at once.
    if (window != nullptr) g_object_unref(window);
    return window;
}

bool GtkPluginWindow::isVisible() const {
    GtkWindow *window = this->window();
    if (window == nullptr || !gtk_widget_get_visible(GTK_WIDGET(window))) return false;
    GdkWindow *gdkWindow = gtk_widget_get_window(GTK_WIDGET(window));
    // A shown but minimised window counts as not visible; one without a GdkWindow yet has no such
    // state and counts as visible.
    return gdkWindow == nullptr || (gdk_window_get_state(gdkWindow) & GDK_WINDOW_STATE_ICONIFIED) == 0;
}

void GtkPluginWindow::bringToFront() {
    if (GtkWindow *window = this->window()) gtk_window_present(window);
}

void GtkPluginWindow::close() {
    if (GtkWindow *window = this->window()) gtk_widget_destroy(GTK_WIDGET(window));
}

const PluginWindow *pluginWindowOf(GtkWindow *window) {
    if (window == nullptr) return nullptr;
    return static_cast<const PluginWindow *>(g_object_get_data(G_OBJECT(window), kPluginWindowKey));
}
