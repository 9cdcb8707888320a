// orvelin-editor: the LV2 plug-in's editor process. The UI library inside a
// host starts it with a socket as file descriptor 3 (editor_protocol.h)
// and asks it to show editors, each embedded as a GtkPlug in a window of the
// UI's. Every editor is the same host view as the Audio Unit's, over a
// settings destination of its own that hands the page's settings and rack to
// the host instead of a settings block; the host's values reach the page
// when it has loaded, and whenever they change. One process, and one web
// engine, serves every editor of a host; it ends when the socket closes.
//
// The socket is in ui_socket, the embedding in plug_embedder, what passes
// between page and host in page_injection, the editors in editor_table.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "editor/mouse_monitor.h"
#include "editor/process/editor_table.h"
#include "editor/process/plug_embedder.h"
#include "editor/process/ui_socket.h"

namespace {

constexpr int kDefaultSocket = 3;

int socketArgument(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--socket=", 9) == 0) return std::atoi(argv[i] + 9);
    }
    return kDefaultSocket;
}

std::string resourcesBesideProgram() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : (program.parent_path() / "Resources").string();
}

}  // namespace

int main(int argc, char **argv) {
    const int fd = socketArgument(argc, argv);
    if (!canBeUiSocket(fd)) {
        std::fprintf(stderr, "orvelin-editor: no socket on descriptor %d; it is started by the plug-in's UI\n", fd);
        return 2;
    }
    claimUiSocket(fd);
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "orvelin-editor: no X display to show the editor on\n");
        return 1;
    }
    ignoreXErrors();
    setPageResources(resourcesBesideProgram());
    // The UI closing its end means the host is done with every editor.
    watchUiSocket(fd, &handleEditorMessage, &gtk_main_quit);
    addMouseMonitor(&focusEditorPressed);
    gtk_main();
    closeAllEditors();
    // Let the web engine hear that its views are gone before the process ends.
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    return 0;
}
