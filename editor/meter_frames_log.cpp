/*
 * A one-second timer asks the page for its frame counter, and a callback appends the answer to the
 * file when it arrives. The timer owns the log's state, while each question carries its own copy
 * of the path, since its answer may come after that state is deleted. The first tick after the web
 * view is gone ends the timer.
 */
#include "editor/meter_frames_log.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A page that never set the counter gives 0 here rather than undefined.
constexpr const char *kCountScript = "window.__orvelinMeterFrames|0";

struct FramesLog {
    explicit FramesLog(WebKitWebView *webView, const char *file) : path(file) { g_weak_ref_init(&view, webView); }
    ~FramesLog() { g_weak_ref_clear(&view); }
    FramesLog(const FramesLog &) = delete;
    FramesLog &operator=(const FramesLog &) = delete;

    GWeakRef view;
    std::string path;
};

void appendCount(GObject *source, GAsyncResult *result, gpointer data) {
    auto *path = static_cast<std::string *>(data);
    JSCValue *value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
    // Null when the evaluation failed; that second leaves no line, but the path is still freed.
    if (value != nullptr) {
        if (FILE *file = std::fopen(path->c_str(), "a")) {
            // Microseconds cut down to milliseconds: 12345678 becomes 12345. The time is that of
            // the answer, not of the question.
            std::fprintf(file, "%lld %d\n", static_cast<long long>(g_get_monotonic_time() / 1000),
                         jsc_value_to_int32(value));
            std::fclose(file);
        }
        g_object_unref(value);
    }
    delete path;
}

gboolean askForCount(gpointer data) {
    auto *log = static_cast<FramesLog *>(data);
    auto *webView = static_cast<WebKitWebView *>(g_weak_ref_get(&log->view));
    if (webView == nullptr) return G_SOURCE_REMOVE;
    webkit_web_view_evaluate_javascript(webView, kCountScript, -1, nullptr, nullptr, nullptr, &appendCount,
                                        new std::string(log->path));
    g_object_unref(webView);
    return G_SOURCE_CONTINUE;
}

}  // namespace

void startMeterFramesLog(WebKitWebView *webView) {
    const char *file = std::getenv(kMeterFramesLogVariable);
    if (file == nullptr || *file == '\0') return;
    g_timeout_add_full(G_PRIORITY_DEFAULT, 1000, &askForCount, new FramesLog(webView, file),
                       [](gpointer data) { delete static_cast<FramesLog *>(data); });
}
