// OrvelinVarovAUWebView: the editor's main web view. It adds no state to the
// web view; it claims the Space key and hands it to the page as a synthetic
// key press, so a host's own use of Space (start and stop, say) does not take
// it from the page.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

G_BEGIN_DECLS

#define ORVELIN_TYPE_VAROV_AU_WEB_VIEW (orvelin_varov_au_web_view_get_type())
G_DECLARE_FINAL_TYPE(OrvelinVarovAUWebView, orvelin_varov_au_web_view, ORVELIN, VAROV_AU_WEB_VIEW, WebKitWebView)

G_END_DECLS

// Whatever modifier keys are held, a key press with this key value is Space.
bool isSpaceKey(guint keyval);

// What the page receives for a claimed Space: a key press with code "Space",
// key " " and no modifier flags, dispatched on the window. When nothing
// cancelled it and a text field has the focus, the script types the space
// itself, because the claimed key press never reaches the field.
extern const char kSpaceKeyScript[];
