/*
 * Limits a web view to one page by answering WebKit's decide-policy signal. The load functions
 * record the page's address on the web view before they start the load, because that load itself
 * passes through decidePolicy. Each navigation is then compared with the recorded address by
 * staysOnOwnPage and either used or ignored.
 */
#include "editor/page_navigation.h"

#include <string_view>

namespace {

constexpr const char *kOwnPageKey = "orvelin-own-page";

// Without a '#', find gives npos and the whole address remains. The result points into the
// argument, which must outlive it.
std::string_view withoutFragment(std::string_view uri) { return uri.substr(0, uri.find('#')); }

gboolean decidePolicy(WebKitWebView *webView, WebKitPolicyDecision *decision, WebKitPolicyDecisionType type,
                      gpointer) {
    switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
        WebKitNavigationAction *action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char *uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        // Owned by the web view. A missing entry or a null address becomes an empty string, which
        // matches no page.
        const auto *ownPage = static_cast<const std::string *>(g_object_get_data(G_OBJECT(webView), kOwnPageKey));
        if (staysOnOwnPage(ownPage != nullptr ? *ownPage : std::string(), uri != nullptr ? uri : "")) {
            webkit_policy_decision_use(decision);
        } else {
            webkit_policy_decision_ignore(decision);
        }
        // TRUE tells WebKit that the decision has been made here; FALSE below leaves other kinds,
        // such as responses, to its default handling.
        return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
        webkit_policy_decision_ignore(decision);
        return TRUE;
    default:
        return FALSE;
    }
}

// The first call also installs the policy, so a web view is guarded from its
// first load on.
void setOwnPage(WebKitWebView *webView, const char *uri) {
    // The stored address doubles as the mark that the handler is connected, so later loads replace
    // the address without connecting it twice.
    if (g_object_get_data(G_OBJECT(webView), kOwnPageKey) == nullptr) {
        g_signal_connect(webView, "decide-policy", G_CALLBACK(&decidePolicy), nullptr);
    }
    g_object_set_data_full(G_OBJECT(webView), kOwnPageKey, new std::string(uri != nullptr ? uri : ""),
                           [](gpointer data) { delete static_cast<std::string *>(data); });
}

}  // namespace

bool staysOnOwnPage(const std::string &ownPage, const std::string &uri) {
    const std::string_view page = withoutFragment(uri);
    if (page == "about:blank" || page == "about:srcdoc") return true;
    return !ownPage.empty() && page == withoutFragment(ownPage);
}

void loadOwnPageHtml(WebKitWebView *webView, const char *html, const char *baseUri) {
    setOwnPage(webView, baseUri);
    webkit_web_view_load_html(webView, html, baseUri);
}

void loadOwnPageUri(WebKitWebView *webView, const char *uri) {
    setOwnPage(webView, uri);
    webkit_web_view_load_uri(webView, uri);
}
