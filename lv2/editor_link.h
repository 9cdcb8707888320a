// The editor process as the UI library inside a host sees it. One process
// serves every editor the host opens (one web engine for all of them); it is
// started with the first and ends when the last closes. Nothing here ever
// waits on it: the socket is non-blocking both ways, what the process has
// not read yet is kept up to a bound, and a process that lets that fill is
// taken as stuck and stopped. All calls come from the host's UI thread.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>

#include "lv2/editor_protocol.h"

inline constexpr std::size_t kEditorQueueLimit = 8 * 1024 * 1024;

class EditorLink {
public:
    // The one link of this process.
    static EditorLink &shared();

    // Starts `program` (the editor in the plug-in's bundle) unless it runs:
    // with a cleaned environment (no preloads or library paths of the host,
    // GDK's X11 backend) and the socket as its file descriptor 3. False, with
    // the reason in failure(), when it cannot start.
    bool start(const std::string &program);
    bool running() const { return fd_ >= 0; }
    // Counts the processes started: an editor opened under an older one must
    // be opened again.
    unsigned generation() const { return generation_; }
    // Why the editor is not running, in words for the user.
    const std::string &failure() const { return failure_; }
    pid_t pid() const { return pid_; }

    // A number for a new editor, unique in this process.
    int newEditorId() { return ++lastEditorId_; }

    // Queues a line; sent as the socket takes it.
    void send(std::string line);
    // Moves what it can both ways and hands each message read to `received`.
    // Notices a process that ended.
    void pump(const std::function<void(const EditorMessage &)> &received);
    // Closes the socket, which ends the process, and reaps it: a process
    // still there after a short grace is killed.
    void stop();

private:
    EditorLink() = default;
    void lost(const std::string &why);
    void reap(bool wait);

    int fd_ = -1;
    pid_t pid_ = -1;
    unsigned generation_ = 0;
    int lastEditorId_ = 0;
    std::string queue_;
    LineSplitter reader_;
    std::string failure_;
};
