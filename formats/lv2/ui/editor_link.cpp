#include "formats/lv2/ui/editor_link.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

extern char **environ;

namespace {

// What the host's environment must not pass on: its preloads and library
// paths are for its own process, and the editor draws with GTK 3 on X11
// whatever backend the host picked.
bool inheritable(std::string_view entry) {
    for (const std::string_view dropped : {"LD_PRELOAD=", "LD_LIBRARY_PATH=", "GDK_BACKEND=", "GDK_CORE_DEVICE_EVENTS=",
                                           "GTK_MODULES=", "GTK2_RC_FILES=", "QT_PLUGIN_PATH="}) {
        if (entry.substr(0, dropped.size()) == dropped) return false;
    }
    return true;
}

std::string secondsText(std::chrono::milliseconds span) {
    const long long tenths = (span.count() + 50) / 100;
    return std::to_string(tenths / 10) + (tenths % 10 != 0 ? "." + std::to_string(tenths % 10) : "") +
           (tenths == 10 ? " second" : " seconds");
}

std::string describeEnd(int status) {
    if (WIFSIGNALED(status)) return "it was ended by signal " + std::to_string(WTERMSIG(status)) + " (" +
                                    strsignal(WTERMSIG(status)) + ")";
    if (WIFEXITED(status)) return "it exited with status " + std::to_string(WEXITSTATUS(status));
    return "it ended";
}

}  // namespace

EditorLink &EditorLink::shared() {
    static EditorLink link;
    return link;
}

EditorLink::~EditorLink() {
    if (fd_ >= 0) close(fd_);
}

bool EditorLink::start(const std::string &program) {
    if (running()) return true;
    if (pid_ > 0) {
        // The one before was told to end a while ago and is still there.
        kill(pid_, SIGKILL);
        reap(true);
    }
    if (access(program.c_str(), X_OK) != 0) {
        failure_ = "The editor cannot start: " + program + " is missing or not executable.";
        return false;
    }
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        failure_ = std::string("The editor cannot start: no socket (") + std::strerror(errno) + ").";
        return false;
    }
    std::vector<std::string> environment;
    for (char **entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        if (inheritable(*entry)) environment.emplace_back(*entry);
    }
    environment.emplace_back("GDK_BACKEND=x11");
    // Without it GTK 3 takes keys and clicks through XInput 2, which an
    // embedded window does not get inside hosts that use the core protocol.
    environment.emplace_back("GDK_CORE_DEVICE_EVENTS=1");
    std::vector<char *> envp;
    for (std::string &entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string programCopy = program;
    std::string socketArgument = "--socket=3";
    std::array<char *, 3> argv{programCopy.data(), socketArgument.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 onto 3 clears close-on-exec there, and only there.
    posix_spawn_file_actions_adddup2(&actions, ends[1], 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Signals the host blocks or ignores are the host's business.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigfillset(&defaults);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(ends[1]);
    if (error != 0) {
        close(ends[0]);
        failure_ = "The editor cannot start: " + program + ": " + std::strerror(error) + ".";
        return false;
    }
    fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK);
    fd_ = ends[0];
    pid_ = pid;
    ++generation_;
    queue_.clear();
    readings_.clear();
    reader_ = LineSplitter();
    failure_.clear();
    tellHowItEnded_ = false;
    awaitingPong_ = false;
    answered_ = false;
    pingSentAt_ = Clock::now() - timing_.pingInterval;
    return true;
}

void EditorLink::send(std::string line) {
    if (running()) queue_ += line;
}

void EditorLink::sendReading(int id, std::string line) {
    if (running()) readings_[id] = std::move(line);
}

std::size_t EditorLink::queued() const {
    std::size_t bytes = queue_.size();
    for (const auto &[id, line] : readings_) bytes += line.size();
    return bytes;
}

void EditorLink::ping(Clock::time_point now) {
    if (awaitingPong_ || now - pingSentAt_ < timing_.pingInterval) return;
    queue_ += editorLine(kEditorProcessId, "ping", ++lastPing_);
    awaitingPong_ = true;
    pingSentAt_ = now;
}

void EditorLink::write() {
    while (running()) {
        if (queue_.empty()) {
            if (readings_.empty()) return;
            // The socket took everything queued before them: the newest
            // readings join the line, and ones arriving later replace each
            // other until it has taken these.
            for (const auto &[id, line] : readings_) queue_ += line;
            readings_.clear();
        }
        const ssize_t sent = ::send(fd_, queue_.data(), queue_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            queue_.erase(0, static_cast<size_t>(sent));
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else {
            if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) lost("The editor stopped.", true);
            return;
        }
    }
}

void EditorLink::pump(const std::function<void(const EditorMessage &)> &received) {
    if (!running()) {
        if (pid_ > 0 && Clock::now() >= killAt_) kill(pid_, SIGKILL);
        reap(false);
        return;
    }
    ping(Clock::now());
    write();
    // At most a bounded amount per call, so a flood never holds the host.
    std::array<char, 64 * 1024> bytes;
    bool readAll = false;
    for (int reads = 0; running() && reads < 16; ++reads) {
        const ssize_t count = recv(fd_, bytes.data(), bytes.size(), MSG_DONTWAIT);
        if (count > 0) {
            reader_.feed(std::string_view(bytes.data(), static_cast<size_t>(count)));
            while (std::optional<std::string> line = reader_.next()) {
                std::optional<EditorMessage> message = parseEditorLine(*line);
                if (!message) continue;
                if (message->id != kEditorProcessId) {
                    received(*message);
                } else if (message->kind == "pong" && message->payload.is_number_unsigned() &&
                           message->payload.get<std::uint64_t>() == lastPing_) {
                    awaitingPong_ = false;
                    answered_ = true;
                }
            }
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            lost("The editor stopped.", true);
        } else {
            readAll = true;
        }
        break;
    }
    // Judged only on everything the process has sent: a host whose own
    // thread stalled finds the answer waiting, not missing.
    const std::chrono::milliseconds allowed = answered_ ? timing_.answerTimeout : timing_.startTimeout;
    if (running() && readAll && awaitingPong_ && Clock::now() - pingSentAt_ >= allowed) {
        lost("The editor stopped: it did not answer for " + secondsText(allowed) + " and was closed.", false);
    }
}

void EditorLink::lost(const std::string &why, bool tellHowItEnded) {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    queue_.clear();
    readings_.clear();
    awaitingPong_ = false;
    failure_ = why;
    tellHowItEnded_ = tellHowItEnded;
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        // A stopped process that handles it does so only once continued.
        kill(pid_, SIGCONT);
        killAt_ = Clock::now() + kEditorEndGrace;
    }
    reap(false);
}

void EditorLink::reap(bool wait) {
    if (pid_ <= 0) return;
    // An editor leaves within tens of milliseconds of its socket closing;
    // one that does not is not waited for long.
    const Clock::time_point giveUp = Clock::now() + std::chrono::milliseconds(wait ? 300 : 0);
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_ || (done < 0 && errno != EINTR)) {
            // Gone (or reaped by a host that ignores its children).
            if (done == pid_ && tellHowItEnded_ && !failure_.empty() && failure_.back() == '.') {
                failure_.pop_back();
                failure_ += ": " + describeEnd(status) + ".";
            }
            tellHowItEnded_ = false;
            pid_ = -1;
            return;
        }
        if (Clock::now() >= giveUp) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!wait) return;
    kill(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

void EditorLink::stop() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    queue_.clear();
    readings_.clear();
    awaitingPong_ = false;
    failure_.clear();
    tellHowItEnded_ = false;
    reap(true);
}
