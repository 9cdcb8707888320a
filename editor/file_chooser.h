// The file chooser for a page's file inputs: a free-standing panel, not
// attached to any window, that answers the page once the user is done.
#pragma once

#include <webkit2/webkit2.h>

// A "run-file-chooser" handler: shows the panel and claims the request.
// Several files can be chosen when the request allows multiple selection.
// Confirming passes the chosen files to the page; anything else cancels.
gboolean runOpenPanel(WebKitWebView *webView, WebKitFileChooserRequest *request, gpointer);
