// orvelin-editor: the LV2 plug-in's editor process. The UI library inside a
// host starts it with a socket as file descriptor 3 (lv2/editor_protocol.h)
// and asks it to show editors, each embedded as a GtkPlug in a window of the
// UI's. Every editor is the same host view as the Audio Unit's, over a
// settings destination of its own that hands the page's settings and rack to
// the host instead of a settings block; the host's values reach the page
// when it has loaded, and whenever they change. One process, and one web
// engine, serves every editor of a host; it ends when the socket closes.
// It answers the UI's pings from its main loop, which is how the UI tells a
// busy editor from a hung one.
#include <fcntl.h>
#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <sys/socket.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "bridge/dispatcher.h"
#include "bridge/meter_feed.h"
#include "bridge/page_value_json.h"
#include "bridge/settings_destination.h"
#include "editor/editor_view.h"
#include "editor/mouse_monitor.h"
#include "editor/web_view_target.h"
#include "editor/process/editor_protocol.h"
#include "formats/lv2/ui/port_values.h"
#include "formats/au/core_interface.h"

namespace {

constexpr int kDefaultSocket = 3;
// XEmbed, as the embedder side speaks it: this process embeds its own plugs
// into windows that know nothing of the protocol.
constexpr long kXEmbedEmbeddedNotify = 0;
constexpr long kXEmbedWindowActivate = 1;
constexpr long kXEmbedFocusIn = 4;
constexpr long kXEmbedFocusCurrent = 0;

// The socket to the UI library: lines in, lines out, never blocking.
struct Link {
    int fd = -1;
    LineSplitter reader;
    std::string queue;
    guint writeWatch = 0;
};

Link gLink;

void flushLink();

void sendLine(std::string line) {
    if (gLink.fd < 0) return;
    // A UI that stopped reading gets no more; it notices on its side.
    if (gLink.queue.size() + line.size() > 8 * 1024 * 1024) return;
    gLink.queue += line;
    flushLink();
}

gboolean linkWritable(gint, GIOCondition, gpointer) {
    gLink.writeWatch = 0;
    flushLink();
    return G_SOURCE_REMOVE;
}

void flushLink() {
    while (!gLink.queue.empty()) {
        const ssize_t sent = send(gLink.fd, gLink.queue.data(), gLink.queue.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            gLink.queue.erase(0, static_cast<size_t>(sent));
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else {
            if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && gLink.writeWatch == 0) {
                gLink.writeWatch = g_unix_fd_add(gLink.fd, G_IO_OUT, &linkWritable, nullptr);
            }
            return;
        }
    }
}

// Where one editor's settings and rack go: to the host, through the UI. The
// page announces its own defaults as it starts; until it shows the host's
// values, what it says is not the user's and goes nowhere.
class HostSettings final : public SettingsDestination {
public:
    explicit HostSettings(int id) : id_(id) {}
    void settings(const PageValue &body) override {
        if (pageShowsHost) sendLine(editorLine(id_, "settings", pageValueJson(body)));
    }
    void rack(const PageValue &body) override {
        if (pageShowsHost) sendLine(editorLine(id_, "rack", pageValueJson(body)));
    }
    bool pageShowsHost = false;

private:
    int id_;
};

struct Editor {
    int id = 0;
    HostSettings destination;
    OrvelinCoreInterface core;
    OrvelinVarovMeters meters = silentMeters();
    std::optional<uint32_t> clips;  // the plug-in's count of clipped runs, once told
    nlohmann::json settings;  // the host's, as the page's message has them
    nlohmann::json rack;      // null until the host has told it
    GtkWidget *plug = nullptr;
    GtkWidget *view = nullptr;
    Window socket = 0;
    unsigned loads = 0;  // pages started in the view, so a late answer of an old one is ignored

    explicit Editor(int number) : id(number), destination(number) {}
};

std::map<int, std::unique_ptr<Editor>> gEditors;
std::string gResources;

Editor *editorNumbered(int id) {
    const auto found = gEditors.find(id);
    return found == gEditors.end() ? nullptr : found->second.get();
}

std::string showScript(const char *function, const nlohmann::json &value) {
    // As JSON inside the script: the page gets the value, never code.
    return std::string("window.") + function + "&&window." + function + "(" +
           value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) + ");";
}

WebKitWebView *mainWebView(Editor &editor) {
    return editor.view != nullptr ? hostViewWebView(ORVELIN_VAROV_AU_HOST_VIEW(editor.view)) : nullptr;
}

struct ShownAnswer {
    int id;
    unsigned load;
};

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

void sendXEmbed(GtkWidget *plug, long message, long detail, long data1) {
    GdkWindow *window = gtk_widget_get_window(plug);
    if (window == nullptr) return;
    Display *display = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(window));
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = GDK_WINDOW_XID(window);
    event.xclient.message_type = XInternAtom(display, "_XEMBED", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = message;
    event.xclient.data.l[2] = detail;
    event.xclient.data.l[3] = data1;
    gdk_x11_display_error_trap_push(gdk_window_get_display(window));
    XSendEvent(display, GDK_WINDOW_XID(window), False, NoEventMask, &event);
    XFlush(display);
    gdk_x11_display_error_trap_pop_ignored(gdk_window_get_display(window));
}

// Keys go to the window with the X input focus, which in a host is the
// host's own: a click into the editor takes it, and tells the plug it is
// active and focused, as an XEmbed embedder would.
void takeFocus(GtkWidget *plug) {
    GdkWindow *window = gtk_widget_get_window(plug);
    if (window == nullptr || !gtk_widget_get_mapped(plug)) return;
    GdkDisplay *display = gdk_window_get_display(window);
    gdk_x11_display_error_trap_push(display);
    XSetInputFocus(GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(window), RevertToParent, CurrentTime);
    gdk_x11_display_error_trap_pop_ignored(display);
    sendXEmbed(plug, kXEmbedWindowActivate, 0, 0);
    sendXEmbed(plug, kXEmbedFocusIn, kXEmbedFocusCurrent, 0);
}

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

void placePlug(GtkWidget *plug, int width, int height);

void openEditor(int id, const nlohmann::json &place) {
    if (!place.is_object() || !place.value("window", nlohmann::json()).is_number_unsigned()) return;
    closeEditor(id);
    auto editor = std::make_unique<Editor>(id);
    editor->socket = static_cast<Window>(place["window"].get<uint64_t>());
    const int width = std::max(1, place.value("width", 960));
    const int height = std::max(1, place.value("height", 640));
    editor->core.dispatchPageMessage = &dispatchPageMessage;
    editor->core.settings = &editor->destination;
    Editor *self = editor.get();
    editor->core.meterFeedTick = [self](MeterFeedState &state) {
        if (self->clips) noteClipCount(state, *self->clips);
        return meterFeedLine(state, self->meters);
    };
    editor->core.resourcesPath = gResources;
    editor->core.editorId = std::to_string(id);

    editor->plug = gtk_plug_new(editor->socket);
    if (editor->plug == nullptr) return;
    g_signal_connect(editor->plug, "destroy", G_CALLBACK(&plugGone), GINT_TO_POINTER(id));
    // Every editor's page in one web process.
    WebKitWebView *shared = nullptr;
    for (auto &[number, other] : gEditors) {
        if (shared == nullptr) shared = mainWebView(*other);
    }
    editor->view = hostViewNew(editor->core, width, height, shared);
    g_signal_connect(hostViewWebView(ORVELIN_VAROV_AU_HOST_VIEW(editor->view)), "load-changed",
                     G_CALLBACK(&pageLoadChanged), GINT_TO_POINTER(id));
    gtk_container_add(GTK_CONTAINER(editor->plug), editor->view);
    gtk_window_set_default_size(GTK_WINDOW(editor->plug), width, height);
    gtk_widget_show_all(editor->plug);
    // A plug waits for its embedder to map its X window, and a window that
    // knows nothing of XEmbed never does: the plug maps it itself.
    gdk_window_show(gtk_widget_get_window(editor->plug));
    sendXEmbed(editor->plug, kXEmbedEmbeddedNotify, 0, static_cast<long>(editor->socket));
    takeFocus(editor->plug);
    gEditors[id] = std::move(editor);
}

// Lays the plug out at a size. A plug inside a window that speaks no XEmbed
// hears of no size of its own (its X window may already have that size, so
// no configure event ever comes): it is given one.
void placePlug(GtkWidget *plug, int width, int height) {
    gtk_window_resize(GTK_WINDOW(plug), width, height);
    if (GdkWindow *window = gtk_widget_get_window(plug)) gdk_window_resize(window, width, height);
    GtkAllocation allocation{0, 0, width, height};
    gtk_widget_size_allocate(plug, &allocation);
}

void resizeEditor(Editor &editor, const nlohmann::json &size) {
    if (!size.is_object() || editor.plug == nullptr) return;
    const int width = size.value("width", 0);
    const int height = size.value("height", 0);
    if (width > 0 && height > 0) placePlug(editor.plug, width, height);
}

void handleMessage(const EditorMessage &message) {
    if (message.id == kEditorProcessId) {
        // Answered here, in the main loop, after everything sent before it:
        // a loop that is held answers late, one that is stuck never does.
        if (message.kind == "ping") sendLine(editorLine(kEditorProcessId, "pong", message.payload));
        return;
    }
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
    WebKitWebView *webView = mainWebView(*editor);
    if (message.kind == "settings" && message.payload.is_object()) {
        editor->settings = message.payload;
        if (editor->destination.pageShowsHost && webView != nullptr) {
            evaluateInPage(webView, showScript("__orvelinShowSettings", editor->settings));
        }
    } else if (message.kind == "rack" && message.payload.is_array()) {
        editor->rack = message.payload;
        if (editor->destination.pageShowsHost && webView != nullptr) {
            evaluateInPage(webView, showScript("__orvelinShowRack", editor->rack));
        }
    } else if (message.kind == "meters") {
        editor->meters = metersFromJson(message.payload);
        // Only the newest reading is kept between ticks: the count says
        // whether any of those it replaced had clipped.
        if (const auto clips = clipCountOf(message.payload)) editor->clips = clips;
    } else if (message.kind == "size") {
        resizeEditor(*editor, message.payload);
    }
}

gboolean linkReadable(gint fd, GIOCondition, gpointer) {
    std::array<char, 64 * 1024> bytes;
    for (;;) {
        const ssize_t count = recv(fd, bytes.data(), bytes.size(), MSG_DONTWAIT);
        if (count > 0) {
            gLink.reader.feed(std::string_view(bytes.data(), static_cast<size_t>(count)));
            while (std::optional<std::string> line = gLink.reader.next()) {
                if (std::optional<EditorMessage> message = parseEditorLine(*line)) handleMessage(*message);
            }
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return G_SOURCE_CONTINUE;
        // The UI closed its end: the host is done with every editor.
        gtk_main_quit();
        return G_SOURCE_REMOVE;
    }
}

// The windows the editors live in belong to the host, which may destroy
// them at any moment (a plug-in window closed before its UI says so): a
// request on a window that has gone is not worth ending every other editor
// for, which GDK's own handler would do.
int ignoreXError(Display *, XErrorEvent *) { return 0; }

std::string resourcesBesideProgram() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : (program.parent_path() / "Resources").string();
}

int socketArgument(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--socket=", 9) == 0) return std::atoi(argv[i] + 9);
    }
    return kDefaultSocket;
}

}  // namespace

int main(int argc, char **argv) {
    const int fd = socketArgument(argc, argv);
    if (fd < 3 || fcntl(fd, F_GETFD) < 0) {
        std::fprintf(stderr, "orvelin-editor: no socket on descriptor %d; it is started by the plug-in's UI\n", fd);
        return 2;
    }
    // Nothing else the host had open is ours to hold.
    close_range(static_cast<unsigned>(fd) + 1, ~0U, 0);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "orvelin-editor: no X display to show the editor on\n");
        return 1;
    }
    XSetErrorHandler(&ignoreXError);
    gResources = resourcesBesideProgram();
    gLink.fd = fd;
    g_unix_fd_add(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), &linkReadable, nullptr);
    addMouseMonitor([](GdkEvent *event) {
        if (event->type != GDK_BUTTON_PRESS || event->any.window == nullptr) return;
        GdkWindow *toplevel = gdk_window_get_toplevel(event->any.window);
        for (auto &[id, editor] : gEditors) {
            if (editor->plug != nullptr && gtk_widget_get_window(editor->plug) == toplevel) takeFocus(editor->plug);
        }
    });
    gtk_main();
    while (!gEditors.empty()) closeEditor(gEditors.begin()->first);
    // Let the web engine hear that its views are gone before the process ends.
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    return 0;
}
