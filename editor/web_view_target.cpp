#include "editor/web_view_target.h"

WebViewTarget::WebViewTarget(WebKitWebView *webView) { g_weak_ref_init(&webView_, webView); }

WebViewTarget::~WebViewTarget() { g_weak_ref_clear(&webView_); }

void WebViewTarget::evaluateScript(const std::string &line) {
    auto *webView = static_cast<WebKitWebView *>(g_weak_ref_get(&webView_));
    if (webView == nullptr) return;
    evaluateInPage(webView, line);
    g_object_unref(webView);
}

WebKitWebView *WebViewTarget::webView() { return static_cast<WebKitWebView *>(g_weak_ref_get(&webView_)); }

std::shared_ptr<PageTarget> pageTargetFor(WebKitWebView *webView) {
    if (webView == nullptr) return nullptr;
    return std::make_shared<WebViewTarget>(webView);
}

void evaluateInPage(WebKitWebView *webView, std::string_view script) {
    if (webView == nullptr) return;
    webkit_web_view_evaluate_javascript(webView, script.data(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
}
