/*
 * Keeps an editor's page and the host's values in step, with destination.pageShowsHost as the gate
 * in both directions. A rack or settings message is stored in the Editor first and pushed into the
 * page only while the gate is open. A load start shuts the gate; a load end runs one script with
 * the stored values, and its completion opens the gate, after which the page's own changes go to
 * the UI. The load and script callbacks carry the editor's number and look it up, so one that runs
 * after the editor closed finds nothing.
 */
#include "editor/process/page_injection.h"

#include <memory>

#include "bridge/dispatcher.h"
#include "bridge/meter_feed.h"
#include "bridge/page_value_json.h"
#include "editor/editor_view.h"
#include "editor/process/editor_table.h"
#include "editor/process/ui_socket.h"
#include "editor/web_view_target.h"
#include "formats/lv2/ui/port_values.h"

namespace {

// The && makes the call do nothing in a page that has not defined the function: an empty rack
// gives window.__orvelinShowRack&&window.__orvelinShowRack([]);. Non-ASCII text is escaped, and
// invalid UTF-8 is replaced where dump would otherwise throw.
std::string showScript(const char *function, const nlohmann::json &value) {
    // As JSON inside the script: the page gets the value, never code.
    return std::string("window.") + function + "&&window." + function + "(" +
           value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) + ");";
}

struct ShownAnswer {
    int id;
    unsigned load;
};

// Owns the answer from here, so it is freed even when the editor has gone. A script sent in load 1
// that completes after load 2 began compares 1 with 2 and leaves the gate shut.
void hostValuesShown(GObject *, GAsyncResult *, gpointer data) {
    std::unique_ptr<ShownAnswer> answer(static_cast<ShownAnswer *>(data));
    Editor *editor = editorNumbered(answer->id);
    if (editor != nullptr && editor->loads == answer->load) editor->destination.pageShowsHost = true;
}

// The host's rack and settings, into a page that has just loaded.
void showHostValues(Editor &editor) {
    WebKitWebView *webView = mainWebView(editor);
    if (webView == nullptr) return;
    std::string script;
    if (!editor.rack.is_null()) script += showScript("__orvelinShowRack", editor.rack);
    if (!editor.settings.is_null()) script += showScript("__orvelinShowSettings", editor.settings);
    // With neither value told yet, the script 0 still runs, because its completion is what opens
    // the gate.
    webkit_web_view_evaluate_javascript(webView, script.empty() ? "0" : script.c_str(), -1, nullptr, nullptr, nullptr,
                                        &hostValuesShown, new ShownAnswer{editor.id, editor.loads});
}

void pageLoadChanged(WebKitWebView *, WebKitLoadEvent event, gpointer data) {
    Editor *editor = editorNumbered(GPOINTER_TO_INT(data));
    if (editor == nullptr) return;
    if (event == WEBKIT_LOAD_STARTED) {
        ++editor->loads;
        editor->destination.pageShowsHost = false;
    } else if (event == WEBKIT_LOAD_FINISHED) {
        showHostValues(*editor);
    }
}

}  // namespace

void HostSettings::settings(const PageValue &body) {
    if (pageShowsHost) sendToUi(editorLine(id_, "settings", pageValueJson(body)));
}

void HostSettings::rack(const PageValue &body) {
    if (pageShowsHost) sendToUi(editorLine(id_, "rack", pageValueJson(body)));
}

void connectPage(Editor &editor, const std::string &resourcesPath) {
    editor.core.dispatchPageMessage = &dispatchPageMessage;
    editor.core.settings = &editor.destination;
    Editor *self = &editor;
    // Holds the Editor's address, so the Editor must not move while the core can still tick.
    editor.core.meterFeedTick = [self](MeterFeedState &state) {
        if (self->clips) noteClipCount(state, *self->clips);
        return meterFeedLine(state, self->meters, self->targetFromMidi);
    };
    editor.core.resourcesPath = resourcesPath;
    editor.core.editorId = std::to_string(editor.id);
}

void watchPageLoads(Editor &editor) {
    g_signal_connect(hostViewWebView(ORVELIN_VAROV_AU_HOST_VIEW(editor.view)), "load-changed",
                     G_CALLBACK(&pageLoadChanged), GINT_TO_POINTER(editor.id));
}

void takeHostValues(Editor &editor, const EditorMessage &message) {
    WebKitWebView *webView = mainWebView(editor);
    if (message.kind == "settings" && message.payload.is_object()) {
        editor.settings = message.payload;
        if (editor.destination.pageShowsHost && webView != nullptr) {
            evaluateInPage(webView, showScript("__orvelinShowSettings", editor.settings));
        }
    } else if (message.kind == "rack" && message.payload.is_array()) {
        editor.rack = message.payload;
        if (editor.destination.pageShowsHost && webView != nullptr) {
            evaluateInPage(webView, showScript("__orvelinShowRack", editor.rack));
        }
    } else if (message.kind == "meters") {
        // Readings are not pushed from here: the next meterFeedTick picks them up.
        editor.meters = metersFromJson(message.payload);
        editor.targetFromMidi = targetFromMidiOf(message.payload);
        // Only the newest reading is kept between ticks: the count says
        // whether any of those it replaced had clipped.
        if (const auto clips = clipCountOf(message.payload)) editor.clips = clips;
    }
}

WebKitWebView *mainWebView(const Editor &editor) {
    return editor.view != nullptr ? hostViewWebView(ORVELIN_VAROV_AU_HOST_VIEW(editor.view)) : nullptr;
}
