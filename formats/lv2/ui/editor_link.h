// The editor process as the UI library inside a host sees it. One process
// serves every editor the host opens (one web engine for all of them); it is
// started with the first and ends when the last closes. Nothing here ever
// waits on it: the socket is non-blocking both ways and what the process has
// not read yet is kept. All calls come from the host's UI thread.
//
// A slow process is never taken for a dead one. It is stopped only when its
// host closes it or when it has gone: its socket closed (noticed at once), or
// a ping unanswered for the answer timeout (longer for the first answer,
// which waits for the process to start). Pings travel in line with every
// other message and are answered from the process's main loop, so a pong
// also says that everything queued before its ping has been read.
//
// What waits for the process is bounded without a limit that could stop a
// live one. Meter readings are replaced: each editor has at most one waiting,
// the newest, since only the newest means anything. Everything else (open,
// size, settings, rack, close) is kept in order and never dropped; it comes
// from the host's UI thread at most once per idle call per editor, and a
// process that answers its pings has read all but the last timeout's worth
// of it, so the queue holds at most what the host's thread produces in about
// eleven seconds, thirty-one before the first answer (a few hundred
// kilobytes under continuous automation).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "editor/process/editor_protocol.h"

// Often enough that an answer is always on its way, rarely enough to cost
// nothing (a line of 25 bytes a second).
inline constexpr std::chrono::milliseconds kEditorPingInterval{1000};
// A live editor's main loop is held for seconds on a loaded machine: in
// jalv on two cores at a load of 15, answers came within 50 ms as a rule
// and after 3.2 s at worst. Ten seconds is three times that, and short
// enough that a hung editor is replaced while the user still looks at it.
inline constexpr std::chrono::milliseconds kEditorAnswerTimeout{10000};
// The first answer waits for the process to load GTK and WebKit and open
// its first page: 3.8 s at that load with the libraries in memory, more
// from a cold disk. An editor that cannot start at all ends by itself (no
// display, no libraries), which is noticed at once.
inline constexpr std::chrono::milliseconds kEditorStartTimeout{30000};
// A process told to end (SIGTERM) that is still there this much later is
// killed.
inline constexpr std::chrono::milliseconds kEditorEndGrace{2000};

struct EditorLinkTiming {
    std::chrono::milliseconds pingInterval = kEditorPingInterval;
    std::chrono::milliseconds answerTimeout = kEditorAnswerTimeout;
    std::chrono::milliseconds startTimeout = kEditorStartTimeout;
};

class EditorLink {
public:
    explicit EditorLink(EditorLinkTiming timing = {}) : timing_(timing) {}
    // Closes the socket (which ends the process) without waiting for it.
    ~EditorLink();
    EditorLink(const EditorLink &) = delete;
    EditorLink &operator=(const EditorLink &) = delete;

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

    // Queues a line, sent in order as the socket takes it and never dropped.
    void send(std::string line);
    // Queues editor `id`'s newest reading in place of any of its readings
    // not sent yet; sent after the lines queued before it.
    void sendReading(int id, std::string line);
    // Bytes waiting for the process, readings included.
    std::size_t queued() const;
    // Moves what it can both ways, hands each message read to `received`,
    // pings the process and notices one that ended or stopped answering.
    void pump(const std::function<void(const EditorMessage &)> &received);
    // Closes the socket, which ends the process, and reaps it: a process
    // still there after a short grace is killed.
    void stop();

private:
    using Clock = std::chrono::steady_clock;

    void ping(Clock::time_point now);
    void write();
    void lost(const std::string &why, bool tellHowItEnded);
    void reap(bool wait);

    EditorLinkTiming timing_;
    int fd_ = -1;
    pid_t pid_ = -1;
    unsigned generation_ = 0;
    int lastEditorId_ = 0;
    // Bytes promised to the socket in this order: whole lines, of which the
    // first may be partly sent.
    std::string queue_;
    // Each editor's newest reading, until the socket has taken queue_.
    std::map<int, std::string> readings_;
    LineSplitter reader_;
    std::string failure_;
    bool tellHowItEnded_ = false;
    Clock::time_point killAt_{};

    std::uint64_t lastPing_ = 0;
    bool awaitingPong_ = false;
    bool answered_ = false;  // since it started
    Clock::time_point pingSentAt_{};
};
