// A WebKit web view as the page bridge sees it: a place to run one line of
// script. It holds the web view weakly, so an answer that arrives after its
// web view is gone is dropped. Main thread only.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <string_view>

#include "bridge/page_target.h"

class WebViewTarget final : public PageTarget {
public:
    explicit WebViewTarget(WebKitWebView *webView);
    ~WebViewTarget() override;
    WebViewTarget(const WebViewTarget &) = delete;
    WebViewTarget &operator=(const WebViewTarget &) = delete;

    void evaluateScript(const std::string &line) override;
    // A new reference to the web view, or null once it is gone.
    WebKitWebView *webView();

private:
    GWeakRef webView_;
};

// The web view's own target, made at the first call and kept until the web
// view is finalized, so that a service holding it weakly can answer as long
// as the page exists. Null for a null web view, so the dispatcher can tell an
// absent source.
std::shared_ptr<PageTarget> pageTargetFor(WebKitWebView *webView);

// Runs the script in the page without waiting: its result and any script
// error are ignored.
void evaluateInPage(WebKitWebView *webView, std::string_view script);
