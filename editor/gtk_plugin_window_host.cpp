/*
 * Builds a window with its own web view for each plug-in page and keeps a list of those still
 * alive. Creation configures the window, hooks it to the host view, starts the page load, shows it
 * and returns a handle to the caller. The windows themselves keep the list current: each one's
 * destroy handler takes its entry out, whoever closed it.
 */
#include "editor/gtk_plugin_window_host.h"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <string>

#include "editor/editor_view.h"
#include "editor/file_chooser.h"
#include "editor/gtk_plugin_window.h"
#include "editor/page_navigation.h"
#include "editor/web_view_config.h"

GtkPluginWindowHost::GtkPluginWindowHost(OrvelinVarovAUHostView *hostView) { g_weak_ref_init(&hostView_, hostView); }

GtkPluginWindowHost::~GtkPluginWindowHost() { g_weak_ref_clear(&hostView_); }

std::optional<WindowFrame> GtkPluginWindowHost::mainScreenVisibleFrame() {
    GdkDisplay *display = gdk_display_get_default();
    if (display == nullptr) return std::nullopt;
    GdkMonitor *monitor = gdk_display_get_primary_monitor(display);
    // Some displays name no primary monitor; the first one stands in, and with no monitor at all
    // the caller gets nullopt.
    if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
    if (monitor == nullptr) return std::nullopt;
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    return WindowFrame{static_cast<double>(area.x), static_cast<double>(area.y), static_cast<double>(area.width),
                       static_cast<double>(area.height)};
}

std::shared_ptr<PluginWindow> GtkPluginWindowHost::createPluginWindow(const PluginWindowSetup &setup) {
    // A strong reference for the length of this call, given back before the return; a host view
    // already gone means no window and a null result.
    auto *hostView = static_cast<OrvelinVarovAUHostView *>(g_weak_ref_get(&hostView_));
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
    // Gives null for a path that is not absolute; the page then loads from its index file even
    // when html is set.
    gchar *folderUri = g_filename_to_uri(page.folder.c_str(), nullptr, nullptr);
    if (page.html && folderUri != nullptr) {
        // The slash makes relative names resolve inside the folder: with the base /a/synth/ the
        // name app.js means /a/synth/app.js, without the slash it would mean /a/app.js.
        const std::string base = std::string(folderUri) + "/";
        loadOwnPageHtml(webView, page.html->c_str(), base.c_str());
    } else if (gchar *fileUri = g_filename_to_uri(page.indexFile.c_str(), nullptr, nullptr)) {
        loadOwnPageUri(webView, fileUri);
        g_free(fileUri);
    }
    g_free(folderUri);
    gtk_widget_show_all(widget);

    windows_->push_back(window);
    // The handler owns a heap copy of the shared pointer, deleted with the closure, so there is
    // still a list to erase from after this host is gone.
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

// Returns a copy, so a caller may close windows while walking it.
std::vector<GtkWindow *> GtkPluginWindowHost::liveWindows() const { return *windows_; }

void GtkPluginWindowHost::destroyAll() {
    // Each destroy takes its window out of the list.
    for (GtkWindow *window : std::vector<GtkWindow *>(*windows_)) gtk_widget_destroy(GTK_WIDGET(window));
}
