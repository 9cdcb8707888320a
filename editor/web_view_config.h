// The configuration every web view of the editor is made with: file pages may
// read other files, the page script runs at document start in the top frame
// only, the seven message channels lead to the host view, and WebKit draws
// the way that is cheapest on this machine (editor/web_rendering.h).
#pragma once

#include <webkit2/webkit2.h>

#include <array>

typedef struct _OrvelinVarovAUHostView OrvelinVarovAUHostView;

// The channels in the order they are registered.
inline constexpr std::array<const char *, 7> kMessageChannels{
    "touchId", "dspRack", "dspParam", "cacheSample", "nativeDrag", "openPlugin", "nativeHttp",
};

// What a web view is constructed with. Each call of makeConfiguredWebViewConfig
// makes a fresh one, with its own content manager, script and registrations.
class WebViewConfig {
public:
    WebViewConfig(WebKitSettings *settings, WebKitUserContentManager *contentManager);
    ~WebViewConfig();
    WebViewConfig(WebViewConfig &&other) noexcept;
    WebViewConfig &operator=(WebViewConfig &&) = delete;
    WebViewConfig(const WebViewConfig &) = delete;
    WebViewConfig &operator=(const WebViewConfig &) = delete;

    WebKitSettings *settings() const { return settings_; }
    WebKitUserContentManager *contentManager() const { return contentManager_; }

    // A new web view of the given type (a WebKitWebView or a subclass) with
    // this configuration. Its page's messages name it as their source. With a
    // related web view, its page runs in that view's web process instead of
    // starting one of its own (hundreds of megabytes each).
    WebKitWebView *makeWebView(GType type, WebKitWebView *related = nullptr) const;

private:
    WebKitSettings *settings_;
    WebKitUserContentManager *contentManager_;
};

// Messages are delivered to the host view, which the channels hold weakly: a
// message that arrives after the host view is gone is dropped.
WebViewConfig makeConfiguredWebViewConfig(OrvelinVarovAUHostView *hostView);

// Removes the seven channels from a content manager, in registration order.
// The page then no longer sees them and nothing more is delivered.
void removeMessageChannels(WebKitUserContentManager *contentManager);
