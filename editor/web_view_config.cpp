/*
 * Builds the settings and content manager that web views are made with, and carries page messages
 * to the host view. The two ends are joined by one shared route, stored on the content manager:
 * building the configuration fills in the host view, and making a web view later fills in the
 * source. A message on a channel runs that channel's handler, which looks up both ends and passes
 * the value on. Removing the channels finds the same route again through the content manager, to
 * learn which handlers to disconnect.
 */
#include "editor/web_view_config.h"

#include <memory>
#include <string>
#include <utility>

#include "editor/editor_view.h"
#include "editor/page_script.h"
#include "editor/web_rendering.h"

namespace {

constexpr const char *kRouteKey = "orvelin-message-route";

// Where one content manager's messages go: the host view that handles them
// and the web view whose page posts them. Both are held weakly.
struct MessageRoute {
    MessageRoute() {
        g_weak_ref_init(&hostView, nullptr);
        g_weak_ref_init(&source, nullptr);
    }
    ~MessageRoute() {
        g_weak_ref_clear(&hostView);
        g_weak_ref_clear(&source);
    }
    // GLib records the address of a weak reference that is set, so a route must stay where it was
    // constructed and is shared by pointer instead.
    MessageRoute(const MessageRoute &) = delete;
    MessageRoute &operator=(const MessageRoute &) = delete;

    GWeakRef hostView;
    GWeakRef source;
    // One signal handler per channel, at the channel's index in kMessageChannels. Zero means not
    // connected; GLib gives no handler that id.
    gulong handlerIds[kMessageChannels.size()] = {};
};

// The user data of one channel's handler. Each binding holds a share of the route, so the route
// outlives every handler that may still use it.
struct ChannelBinding {
    std::shared_ptr<MessageRoute> route;
    const char *channel;
};

void receiveMessage(WebKitUserContentManager *, WebKitJavascriptResult *result, gpointer data) {
    const auto *binding = static_cast<const ChannelBinding *>(data);
    // The weak reference yields a strong one, which keeps the host view alive until the handler is
    // done, even if handling the message drops its last other reference. Both references taken
    // here must be released below.
    auto *hostView = static_cast<OrvelinVarovAUHostView *>(g_weak_ref_get(&binding->route->hostView));
    if (hostView == nullptr) return;
    // May be null when the web view is gone; the message is still delivered, with no source.
    auto *source = static_cast<WebKitWebView *>(g_weak_ref_get(&binding->route->source));
    hostViewDidReceiveScriptMessage(hostView, binding->channel, webkit_javascript_result_get_js_value(result),
                                    source);
    if (source != nullptr) g_object_unref(source);
    g_object_unref(hostView);
}

std::shared_ptr<MessageRoute> *routeOf(WebKitUserContentManager *contentManager) {
    return static_cast<std::shared_ptr<MessageRoute> *>(g_object_get_data(G_OBJECT(contentManager), kRouteKey));
}

}  // namespace

// Takes over the caller's references without adding its own; the destructor releases them.
WebViewConfig::WebViewConfig(WebKitSettings *settings, WebKitUserContentManager *contentManager)
    : settings_(settings), contentManager_(contentManager) {}

WebViewConfig::~WebViewConfig() {
    if (settings_ != nullptr) g_object_unref(settings_);
    if (contentManager_ != nullptr) g_object_unref(contentManager_);
}

// The moved-from object is left with null pointers, so its destructor releases nothing.
WebViewConfig::WebViewConfig(WebViewConfig &&other) noexcept
    : settings_(std::exchange(other.settings_, nullptr)),
      contentManager_(std::exchange(other.contentManager_, nullptr)) {}

WebKitWebView *WebViewConfig::makeWebView(GType type, WebKitWebView *related) const {
    // As with any new GTK widget the reference is floating: the container the view is put in takes
    // it over.
    auto *webView = WEBKIT_WEB_VIEW(g_object_new(type, "settings", settings_, "user-content-manager", contentManager_,
                                                 "related-view", related, nullptr));
    // The channels were connected before any web view existed, so the source is set only now. It
    // must stay weak: the web view holds the content manager, which holds the route, and a strong
    // reference back would keep all three alive forever.
    if (std::shared_ptr<MessageRoute> *route = routeOf(contentManager_)) {
        g_weak_ref_set(&(*route)->source, webView);
    }
    return webView;
}

WebViewConfig makeConfiguredWebViewConfig(OrvelinVarovAUHostView *hostView) {
    WebKitSettings *settings = webkit_settings_new();
    webkit_settings_set_allow_file_access_from_file_urls(settings, TRUE);
    applyWebRendering(settings, webRenderingOfThisMachine().rendering);

    WebKitUserContentManager *contentManager = webkit_user_content_manager_new();
    WebKitUserScript *script = webkit_user_script_new(kPageScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
                                                      nullptr);
    webkit_user_content_manager_add_script(contentManager, script);
    // The content manager keeps its own reference to an added script, so ours is given up at once.
    webkit_user_script_unref(script);
    const std::string &editorId = hostViewCore(hostView).editorId;
    if (!editorId.empty()) {
        // Letters and digits only, so the name needs no quoting.
        std::string setId = "window.__ORVELIN_EDITOR_ID='";
        // Other characters are dropped, not replaced: the id "ab-12" gives the script
        // window.__ORVELIN_EDITOR_ID='ab12'; and two ids that differ only in punctuation look the
        // same to the page.
        for (const char c : editorId) {
            if (g_ascii_isalnum(c)) setId += c;
        }
        setId += "';";
        WebKitUserScript *idScript = webkit_user_script_new(setId.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
                                                            nullptr);
        webkit_user_content_manager_add_script(contentManager, idScript);
        webkit_user_script_unref(idScript);
    }

    auto route = std::make_shared<MessageRoute>();
    g_weak_ref_set(&route->hostView, hostView);
    for (size_t i = 0; i < kMessageChannels.size(); ++i) {
        const char *channel = kMessageChannels[i];
        // The signal's detail is the channel name, as in "script-message-received::touchId", so
        // each handler hears its own channel only.
        const std::string signal = std::string("script-message-received::") + channel;
        // Connected before the name is registered, so no message can arrive
        // unheard.
        route->handlerIds[i] = g_signal_connect_data(
            contentManager, signal.c_str(), G_CALLBACK(&receiveMessage), new ChannelBinding{route, channel},
            [](gpointer data, GClosure *) { delete static_cast<ChannelBinding *>(data); }, GConnectFlags{});
        webkit_user_content_manager_register_script_message_handler(contentManager, channel);
    }
    // The content manager's own share of the route, which routeOf finds and which is freed with
    // the content manager.
    g_object_set_data_full(G_OBJECT(contentManager), kRouteKey, new std::shared_ptr<MessageRoute>(route),
                           [](gpointer data) { delete static_cast<std::shared_ptr<MessageRoute> *>(data); });
    return WebViewConfig(settings, contentManager);
}

void removeMessageChannels(WebKitUserContentManager *contentManager) {
    if (contentManager == nullptr) return;
    std::shared_ptr<MessageRoute> *route = routeOf(contentManager);
    for (size_t i = 0; i < kMessageChannels.size(); ++i) {
        webkit_user_content_manager_unregister_script_message_handler(contentManager, kMessageChannels[i]);
        if (route != nullptr && (*route)->handlerIds[i] != 0) {
            // Disconnecting deletes the binding and its share of the route. The share stored on
            // the content manager keeps the route valid for the rest of the loop. The id is then
            // zeroed, so a second call does not disconnect the same handler again.
            g_signal_handler_disconnect(contentManager, (*route)->handlerIds[i]);
            (*route)->handlerIds[i] = 0;
        }
    }
}
