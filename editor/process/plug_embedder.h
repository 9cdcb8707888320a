// Each editor is a GtkPlug inside a window of the host's (the UI library's),
// which knows nothing of XEmbed: this process plays the embedder's part for
// its own plugs, mapping them, sizing them and handing them the keyboard
// focus. Main thread only.
#pragma once

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include <optional>

// An X11 window id. Xlib stays out of this header: its macros (None, Bool,
// Status...) would clash with names in the headers included after it.
using HostWindow = unsigned long;

struct PlugSize {
    int width = 0;
    int height = 0;
};

// The host window an "open" message names, if it names one.
std::optional<HostWindow> hostWindowOf(const nlohmann::json &place);
// The size an "open" message asks for: the editor's own where it says none.
PlugSize openingSize(const nlohmann::json &place);

// Shows a plug, its content already added, inside the host window it was
// made for, and gives it the focus.
void showEmbedded(GtkWidget *plug, HostWindow hostWindow, PlugSize size);

// Lays a plug out at the size a "size" message asks for; a size without
// both sides is ignored.
void resizePlug(GtkWidget *plug, const nlohmann::json &size);

// Gives a plug the keyboard focus when the press is inside it.
void focusOnPress(GtkWidget *plug, const GdkEvent *event);

// Keeps X errors about the host's windows from ending the process.
void ignoreXErrors();
