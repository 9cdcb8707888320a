/*
 * Carries messages over one non-blocking socket, with all state in gSocket. Incoming bytes pass
 * through the line splitter and parser to received, which answers pings itself and hands the rest
 * to onMessage. Outgoing lines join a queue that is sent at once as far as the socket accepts, the
 * rest following when it turns writable. The descriptor is claimed first, then watched; until
 * watchUiSocket sets it, sendToUi drops what it is given.
 */
#include "editor/process/ui_socket.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>
#include <string_view>

#include "editor/editor_facts.h"

namespace {

struct UiSocket {
    int fd = -1;
    LineSplitter reader;
    std::string queue;
    guint writeWatch = 0;
    void (*onMessage)(const EditorMessage &) = nullptr;
    void (*onClosed)() = nullptr;
};

UiSocket gSocket;

void flushQueue();

// The watch ends with this call, so its id is cleared before flushing: otherwise flushQueue would
// think one was still pending and add none for what remains.
gboolean socketWritable(gint, GIOCondition, gpointer) {
    gSocket.writeWatch = 0;
    flushQueue();
    return G_SOURCE_REMOVE;
}

void flushQueue() {
    while (!gSocket.queue.empty()) {
        const ssize_t sent =
            send(gSocket.fd, gSocket.queue.data(), gSocket.queue.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        // A send may take part of a line: of 100 bytes it accepts 60, the other 40 stay at the
        // front, and later lines queue behind them, so the stream keeps its order.
        if (sent > 0) {
            gSocket.queue.erase(0, static_cast<size_t>(sent));
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else {
            if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && gSocket.writeWatch == 0) {
                gSocket.writeWatch = g_unix_fd_add(gSocket.fd, G_IO_OUT, &socketWritable, nullptr);
            }
            return;
        }
    }
}

void received(const EditorMessage &message) {
    if (message.id == kEditorProcessId) {
        // Answered here, in the main loop, after everything sent before it:
        // a loop that is held answers late, one that is stuck never does.
        if (message.kind == "ping") sendToUi(editorLine(kEditorProcessId, "pong", message.payload));
        return;
    }
    gSocket.onMessage(message);
}

gboolean socketReadable(gint fd, GIOCondition, gpointer) {
    std::array<char, 64 * 1024> bytes;
    for (;;) {
        const ssize_t count = recv(fd, bytes.data(), bytes.size(), MSG_DONTWAIT);
        if (count > 0) {
            gSocket.reader.feed(std::string_view(bytes.data(), static_cast<size_t>(count)));
            while (std::optional<std::string> line = gSocket.reader.next()) {
                if (std::optional<EditorMessage> message = parseEditorLine(*line)) received(*message);
            }
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return G_SOURCE_CONTINUE;
        // Reached when recv returns 0, the other end having closed, or on an error other than the
        // ones above. Removing the source keeps onClosed from running twice.
        gSocket.onClosed();
        return G_SOURCE_REMOVE;
    }
}

}  // namespace

bool canBeUiSocket(int fd) { return fd >= 3 && fcntl(fd, F_GETFD) >= 0; }

void claimUiSocket(int fd) {
    // Nothing else the host had open is ours to hold.
    close_range(static_cast<unsigned>(fd) + 1, ~0U, 0);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

void watchUiSocket(int fd, void (*onMessage)(const EditorMessage &), void (*onClosed)()) {
    gSocket.fd = fd;
    gSocket.onMessage = onMessage;
    gSocket.onClosed = onClosed;
    g_unix_fd_add(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), &socketReadable, nullptr);
}

void sendToUi(std::string line) {
    if (gSocket.fd < 0) return;
    // A line that would pass the limit is dropped whole, never cut, so the UI still receives
    // complete lines.
    if (gSocket.queue.size() + line.size() > kEditorProcessQueueLimit) return;
    gSocket.queue += line;
    flushQueue();
}
