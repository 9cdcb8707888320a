// Helpers for tests that drive GTK and a real WebKitGTK web view under Xvfb:
// every wait runs the main loop until a condition holds, with a deadline.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Runs the main loop until `done` holds or `seconds` pass; true when it held.
bool waitUntil(const std::function<bool()> &done, double seconds = 5.0);

// Runs the main loop for `seconds`, for tests that show nothing happens.
void runFor(double seconds);

// The script's value as JSON text ("undefined" for undefined), or nothing on
// a script error or when no answer comes in time.
std::optional<std::string> evaluate(WebKitWebView *webView, const std::string &script, double seconds = 5.0);

// evaluate(), as a string value ("" for anything else).
std::string evaluateText(WebKitWebView *webView, const std::string &script);
// evaluate(), as a number (NaN for anything else).
double evaluateNumber(WebKitWebView *webView, const std::string &script);
bool evaluateTrue(WebKitWebView *webView, const std::string &script);

// A whole HTML document around `body`, marked so that loadFixture can tell it
// has arrived; `head` goes into the head after the title.
std::string fixturePage(const std::string &title, const std::string &body, const std::string &head = "");

// Loads a fixturePage document as HTML text, as the editor loads its pages
// (the web view then stays on it), and waits until it is parsed and its
// start-up has run. False when it does not arrive in time.
bool loadFixture(WebKitWebView *webView, const std::string &html, const char *baseUri = "file:///tmp/");

// Records the bodies (as JSON text) of the messages a page posts on one
// channel. With `registerChannel` the channel is opened too, for channels
// that only the test uses.
class MessageRecorder {
public:
    MessageRecorder(WebKitUserContentManager *manager, const char *channel, bool registerChannel = false);
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder &) = delete;
    MessageRecorder &operator=(const MessageRecorder &) = delete;

    const std::vector<std::string> &messages() const { return messages_; }
    void clear() { messages_.clear(); }

private:
    static void received(WebKitUserContentManager *, WebKitJavascriptResult *result, gpointer self);

    WebKitUserContentManager *manager_;
    gulong handler_ = 0;
    std::vector<std::string> messages_;
};

// Runs xdotool with these arguments against the test's display; false when it
// fails or is not installed.
bool xdotool(const std::string &arguments);
bool haveXdotool();

// A top-level window at the screen's top-left corner holding `child`, shown,
// with its client area `width` × `height`.
GtkWidget *showInWindow(GtkWidget *child, int width, int height);
