// Keeps an editor's web view on the page the editor loaded into it. WebKit
// navigates a web view to whatever is dropped on it and follows links out of
// the page; either would replace the editor with a bare file viewer the user
// cannot leave. The web view's frames may go to the loaded page itself (a
// fragment link), to about:blank and about:srcdoc, and nowhere else: WebKitGTK
// does not say which frame a navigation is for, and no page of ours
// navigates a frame elsewhere. Windows the page asks for are not opened.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

// Loads the page as HTML text with `baseUri` as its address, and makes it the
// one page the web view may show from now on.
void loadOwnPageHtml(WebKitWebView *webView, const char *html, const char *baseUri);

// Loads the page at `uri`, and makes it the one page the web view may show.
void loadOwnPageUri(WebKitWebView *webView, const char *uri);

// Whether a navigation to `uri` stays on `ownPage` (both compared without
// their fragment). An empty own page allows nothing but about: pages.
bool staysOnOwnPage(const std::string &ownPage, const std::string &uri);
