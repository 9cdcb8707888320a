/*
 * Lets a test written as straight-line code drive an asynchronous web view by polling: waitUntil
 * turns the default main loop until a condition holds or time runs out. Scripts are sent off and
 * answered by a callback that runs during that polling, and the typed variants wrap the script so
 * that its JSON has a known shape. A fixture page carries a number that loadFixture looks for in
 * the live document through the same path. Recorded messages also arrive only while the loop runs,
 * so a test must wait after causing one.
 */
#include "tests/support/webkit_test_support.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "editor/page_navigation.h"

namespace {

int nextFixture = 0;

}  // namespace

bool waitUntil(const std::function<bool()> &done, double seconds) {
    const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(seconds * 1e6);
    // Checked before the deadline, so a condition that already holds succeeds without turning the
    // loop.
    while (!done()) {
        if (g_get_monotonic_time() > deadline) return false;
        // Never blocks: with nothing to dispatch it sleeps 1 ms, so the deadline is still noticed
        // when no event comes.
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
    }
    return true;
}

void runFor(double seconds) {
    waitUntil([] { return false; }, seconds);
}

std::optional<std::string> evaluate(WebKitWebView *webView, const std::string &script, double seconds) {
    struct Answer {
        bool done = false;
        std::optional<std::string> json;
    };
    auto *answer = new Answer;
    webkit_web_view_evaluate_javascript(
        webView, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
        [](GObject *source, GAsyncResult *result, gpointer data) {
            auto *a = static_cast<Answer *>(data);
            GError *error = nullptr;
            JSCValue *value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (value != nullptr) {
                if (jsc_value_is_undefined(value)) {
                    a->json = "undefined";
                } else {
                    char *json = jsc_value_to_json(value, 0);
                    a->json = json != nullptr ? json : "undefined";
                    g_free(json);
                }
                g_object_unref(value);
            } else {
                g_clear_error(&error);
            }
            // Set on failure too, so a script error ends the wait at once with json still empty.
            a->done = true;
        },
        answer);
    // The answer outlives a timed-out wait: the callback still runs later.
    if (!waitUntil([answer] { return answer->done; }, seconds)) return std::nullopt;
    std::optional<std::string> json = answer->json;
    // Freed only after done is set, when the callback has made its last write.
    delete answer;
    return json;
}

std::string evaluateText(WebKitWebView *webView, const std::string &script) {
    // The script lands inside parentheses, so it must be a single expression without a trailing
    // semicolon.
    std::optional<std::string> json = evaluate(webView, "(function(){var v=(" + script + ");return typeof v==='string'?v:'';})()");
    if (!json || json->size() < 2) return {};
    // A JSON string back to its text: the scripts tests use return plain text.
    JSCContext *context = jsc_context_new();
    // Parsing, rather than stripping the quotes, also undoes escapes such as \n and \".
    JSCValue *value = jsc_value_new_from_json(context, json->c_str());
    char *text = jsc_value_to_string(value);
    std::string result = text != nullptr ? text : "";
    g_free(text);
    g_object_unref(value);
    g_object_unref(context);
    return result;
}

double evaluateNumber(WebKitWebView *webView, const std::string &script) {
    std::optional<std::string> json = evaluate(webView, "(function(){var v=(" + script + ");return typeof v==='number'?v:null;})()");
    // JSON has no infinities, so a script yielding Infinity arrives as null and reads as NaN as
    // well.
    if (!json || *json == "null" || *json == "undefined") return std::numeric_limits<double>::quiet_NaN();
    return std::strtod(json->c_str(), nullptr);
}

bool evaluateTrue(WebKitWebView *webView, const std::string &script) {
    std::optional<std::string> json = evaluate(webView, "!!(" + script + ")");
    return json && *json == "true";
}

std::string fixturePage(const std::string &title, const std::string &body, const std::string &head) {
    return "<!doctype html><html data-fixture=\"" + std::to_string(++nextFixture) + "\"><head><meta charset=\"utf-8\"><title>" +
           title + "</title>" + head + "</head><body>" + body + "</body></html>";
}

bool loadFixture(WebKitWebView *webView, const std::string &html, const char *baseUri) {
    const std::string marker = "data-fixture=\"";
    const size_t at = html.find(marker);
    // For data-fixture="7" this cuts out 7. Without the marker the id is empty, which a missing
    // attribute (undefined) does not equal, so the wait runs out.
    const std::string id = at == std::string::npos ? "" : html.substr(at + marker.size(), html.find('"', at + marker.size()) - at - marker.size());
    loadOwnPageHtml(webView, html.c_str(), baseUri);
    // The previous page may already be complete, so readyState alone would match too early; the id
    // tells the two apart.
    const std::string arrived = "document.documentElement.dataset.fixture==='" + id + "'&&document.readyState==='complete'";
    return waitUntil([&] { return evaluateTrue(webView, arrived); }, 15.0);
}

MessageRecorder::MessageRecorder(WebKitUserContentManager *manager, const char *channel, bool registerChannel)
    : manager_(WEBKIT_USER_CONTENT_MANAGER(g_object_ref(manager))) {
    const std::string signal = std::string("script-message-received::") + channel;
    handler_ = g_signal_connect(manager_, signal.c_str(), G_CALLBACK(&MessageRecorder::received), this);
    // Opened after the handler is connected, so no message can come in unheard.
    if (registerChannel) webkit_user_content_manager_register_script_message_handler(manager_, channel);
}

// The handler holds a bare pointer to this object, so it must go first; the reference taken in the
// constructor keeps the manager alive until then.
MessageRecorder::~MessageRecorder() {
    g_signal_handler_disconnect(manager_, handler_);
    g_object_unref(manager_);
}

void MessageRecorder::received(WebKitUserContentManager *, WebKitJavascriptResult *result, gpointer self) {
    // The value is borrowed from the result and not released here, unlike the JSON text.
    JSCValue *value = webkit_javascript_result_get_js_value(result);
    char *json = jsc_value_to_json(value, 0);
    static_cast<MessageRecorder *>(self)->messages_.push_back(json != nullptr ? json : "undefined");
    g_free(json);
}

bool haveXdotool() { return std::system("command -v xdotool > /dev/null 2>&1") == 0; }

bool xdotool(const std::string &arguments) {
    // Let GTK and WebKit finish what is queued before the X server moves on.
    runFor(0.02);
    // The shell parses the arguments, so quoting is up to the caller; a missing program exits
    // nonzero and gives false.
    const bool ok = std::system(("xdotool " + arguments).c_str()) == 0;
    runFor(0.02);
    return ok;
}

GtkWidget *showInWindow(GtkWidget *child, int width, int height) {
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    gtk_window_move(GTK_WINDOW(window), 0, 0);
    gtk_container_add(GTK_CONTAINER(window), child);
    gtk_widget_show_all(window);
    // The outcome is not checked: the window is returned even if it was not mapped in time.
    waitUntil([window] { return gtk_widget_get_mapped(window); }, 5.0);
    return window;
}
