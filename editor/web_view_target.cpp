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

namespace {

constexpr const char *kTargetKey = "orvelin-page-target";

}  // namespace

std::shared_ptr<PageTarget> pageTargetFor(WebKitWebView *webView) {
    if (webView == nullptr) return nullptr;
    // One target per web view, owned by the web view: services that answer
    // later hold it weakly, so it must last exactly as long as the page it
    // stands for. A target made afresh for each message would be gone the
    // moment the dispatch returned, and every late answer with it.
    if (auto *kept = static_cast<std::shared_ptr<PageTarget> *>(g_object_get_data(G_OBJECT(webView), kTargetKey))) {
        return *kept;
    }
    auto *kept = new std::shared_ptr<PageTarget>(std::make_shared<WebViewTarget>(webView));
    g_object_set_data_full(G_OBJECT(webView), kTargetKey, kept,
                           [](gpointer data) { delete static_cast<std::shared_ptr<PageTarget> *>(data); });
    return *kept;
}

void evaluateInPage(WebKitWebView *webView, std::string_view script) {
    if (webView == nullptr) return;
    webkit_web_view_evaluate_javascript(webView, script.data(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
}
