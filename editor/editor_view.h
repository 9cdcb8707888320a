// OrvelinVarovAUHostView: the widget a host gets for the editor. It holds one
// web view that fills it and shows the plug-in page, and owns what lives as
// long as the editor: the mouse monitor, the hover and meter timers, and the
// table of child plug-in windows. It is also the native end of the page's
// seven message channels. Main thread only.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "formats/au/core_interface.h"

G_BEGIN_DECLS

#define ORVELIN_TYPE_VAROV_AU_HOST_VIEW (orvelin_varov_au_host_view_get_type())
G_DECLARE_FINAL_TYPE(OrvelinVarovAUHostView, orvelin_varov_au_host_view, ORVELIN, VAROV_AU_HOST_VIEW, GtkBin)

G_END_DECLS

// A new host view, visible, with a floating reference, whose natural size is
// width × height; a window shrinks or grows it freely and the web view
// follows. It starts its monitor and timers and begins loading index.html
// from the core's resources folder. `core` must outlive the view. Given a
// web view of another editor of the process, the page shares its web
// process (each process costs a few hundred megabytes).
GtkWidget *hostViewNew(const OrvelinCoreInterface &core, int width, int height,
                       WebKitWebView *shareProcessWith = nullptr);

// The core table the view was made with.
const OrvelinCoreInterface &hostViewCore(OrvelinVarovAUHostView *view);

// The editor's web view; null once the view is destroyed.
WebKitWebView *hostViewWebView(OrvelinVarovAUHostView *view);

// The newest left-button press or drag in the editor's window or a child
// plug-in window, or null before the first.
const GdkEvent *hostViewLastMouseEvent(OrvelinVarovAUHostView *view);

class ChildPluginWindows;

// The editor's one table of child plug-in windows, the page services' own
// (null when the core offers no native services).
ChildPluginWindows *hostViewChildPluginWindows(OrvelinVarovAUHostView *view);

// The window the table holds for a slug, or null.
GtkWindow *hostViewChildPluginWindow(OrvelinVarovAUHostView *view, const std::string &slug);

// Every child plug-in window of this editor that exists, in or out of the
// table (one replaced while minimised stays until closed).
std::vector<GtkWindow *> hostViewLiveChildWindows(OrvelinVarovAUHostView *view);

// Makes the host view the close handler of a child window it made: when the
// window is destroyed, hostViewWindowWillClose runs.
void hostViewAdoptChildWindow(OrvelinVarovAUHostView *view, GtkWindow *window);

// A child plug-in window is closing: silences the web views of its content
// and removes its entry from the table. The main page is not touched.
void hostViewWindowWillClose(OrvelinVarovAUHostView *view, GtkWindow *window);

// Stops the page's own sound (its `playing` flag and audio context `ctx`,
// where it has them) and unloads it by loading an empty page. Does nothing
// without a web view.
void silenceWebView(WebKitWebView *webView);

// A message a page posted on one of the seven channels, with its source web
// view (null when that is gone), on its way to the dispatcher.
void hostViewDidReceiveScriptMessage(OrvelinVarovAUHostView *view, const char *channel, JSCValue *body,
                                     WebKitWebView *source);
