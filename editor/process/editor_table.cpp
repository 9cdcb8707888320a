#include "editor/process/editor_table.h"

#include <map>
#include <memory>
#include <utility>

#include "editor/editor_view.h"

// Last: it brings Xlib, whose macros clash with names in the headers above.
#include <gtk/gtkx.h>

namespace {

std::map<int, std::unique_ptr<Editor>> gEditors;
std::string gResources;

void closeEditor(int id) {
    const auto found = gEditors.find(id);
    if (found == gEditors.end()) return;
    std::unique_ptr<Editor> editor = std::move(found->second);
    gEditors.erase(found);
    // Destroying the plug destroys the view, which silences its page and
    // closes its child windows.
    if (editor->plug != nullptr) gtk_widget_destroy(editor->plug);
}

// The host destroyed the window the editor was in (its plug-in window
// closed before the UI said so): the editor goes with it.
void plugGone(GtkWidget *, gpointer data) {
    Editor *editor = editorNumbered(GPOINTER_TO_INT(data));
    if (editor == nullptr) return;
    editor->plug = nullptr;
    editor->view = nullptr;
    closeEditor(editor->id);
}

// Every editor's page in one web process: a new view shares the first
// open editor's.
WebKitWebView *sharedWebView() {
    WebKitWebView *shared = nullptr;
    for (auto &[number, other] : gEditors) {
        if (shared == nullptr) shared = mainWebView(*other);
    }
    return shared;
}

void openEditor(int id, const nlohmann::json &place) {
    const std::optional<HostWindow> hostWindow = hostWindowOf(place);
    if (!hostWindow) return;
    closeEditor(id);
    auto editor = std::make_unique<Editor>(id);
    editor->socket = *hostWindow;
    const PlugSize size = openingSize(place);
    connectPage(*editor, gResources);

    editor->plug = gtk_plug_new(editor->socket);
    if (editor->plug == nullptr) return;
    g_signal_connect(editor->plug, "destroy", G_CALLBACK(&plugGone), GINT_TO_POINTER(id));
    editor->view = hostViewNew(editor->core, size.width, size.height, sharedWebView());
    watchPageLoads(*editor);
    gtk_container_add(GTK_CONTAINER(editor->plug), editor->view);
    showEmbedded(editor->plug, editor->socket, size);
    gEditors[id] = std::move(editor);
}

}  // namespace

void setPageResources(std::string path) { gResources = std::move(path); }

void handleEditorMessage(const EditorMessage &message) {
    if (message.kind == "open") {
        openEditor(message.id, message.payload);
        return;
    }
    if (message.kind == "close") {
        closeEditor(message.id);
        return;
    }
    Editor *editor = editorNumbered(message.id);
    if (editor == nullptr) return;
    if (message.kind == "size") {
        if (editor->plug != nullptr) resizePlug(editor->plug, message.payload);
    } else {
        takeHostValues(*editor, message);
    }
}

Editor *editorNumbered(int id) {
    const auto found = gEditors.find(id);
    return found == gEditors.end() ? nullptr : found->second.get();
}

void focusEditorPressed(GdkEvent *event) {
    for (auto &[id, editor] : gEditors) {
        if (editor->plug != nullptr) focusOnPress(editor->plug, event);
    }
}

void closeAllEditors() {
    while (!gEditors.empty()) closeEditor(gEditors.begin()->first);
}
