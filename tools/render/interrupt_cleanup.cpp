/*
 * Keeps a fixed table of unfinished temporary files and, on SIGINT, SIGTERM or SIGHUP, unlinks
 * them, reports on standard error and lets the signal end the process. Files are entered with
 * removeOnInterrupt() and taken out with forgetOnInterrupt(), which hold the signals back while
 * they touch the table. The handler can break in on any other code, so it works from static
 * storage and direct system calls, without allocation, locks or stdio.
 */
#include "tools/render/interrupt_cleanup.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kSlots = 8;
constexpr size_t kPathBytes = 4096;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

struct Slot {
    char temporary[kPathBytes];
    char shown[kPathBytes];
    volatile sig_atomic_t used;
};

Slot gSlots[kSlots];
char gProgram[64] = "program";
volatile sig_atomic_t gStartOnNewLine = 0;

// write() may take only part of the text, so the loop goes on with the rest; on an error it gives
// up, having nowhere to report it.
void say(const char *text) {
    for (size_t left = std::strlen(text); left > 0;) {
        const ssize_t written = write(STDERR_FILENO, text, left);
        if (written <= 0) return;
        text += written;
        left -= static_cast<size_t>(written);
    }
}

const char *signalName(int number) {
    switch (number) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
        default:
            return "a signal";
    }
}

void onSignal(int number) {
    // The progress bar may have left the cursor mid-line.
    if (gStartOnNewLine != 0) say("\n");
    say(gProgram);
    say(": interrupted by ");
    say(signalName(number));
    say("\n");
    for (Slot &slot : gSlots) {
        if (slot.used == 0) continue;
        unlink(slot.temporary);
        say("  ");
        say(slot.shown);
        say(" was not written (its unfinished copy is removed)\n");
    }
    // The signal is blocked while its handler runs, so it is given back its default action,
    // unblocked and raised again. The parent then sees a death by signal; _exit() is the fallback,
    // with 130 for SIGINT.
    signal(number, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, number);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(number);
    _exit(128 + number);
}

// Blocks the handled signals for the life of the object, so that the handler
// never sees a slot half-written.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (const int number : kSignals) sigaddset(&held, number);
        sigprocmask(SIG_BLOCK, &held, &previous_);
    }
    // Puts back the earlier mask instead of unblocking, so signals the caller had blocked stay
    // blocked. One that arrived meanwhile is delivered now.
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsHeld(const SignalsHeld &) = delete;
    SignalsHeld &operator=(const SignalsHeld &) = delete;

private:
    sigset_t previous_{};
};

void copyTruncated(char *into, const std::string &text) {
    const size_t n = std::min(text.size(), kPathBytes - 1);
    std::memcpy(into, text.data(), n);
    into[n] = '\0';
}

}  // namespace

void installInterruptCleanup(const char *program) {
    // The last byte is never written and stays zero, so a name of 63 characters or more is cut but
    // still terminated.
    std::strncpy(gProgram, program, sizeof gProgram - 1);
    gStartOnNewLine = isatty(STDERR_FILENO) != 0 ? 1 : 0;
    struct sigaction action {};
    action.sa_handler = &onSignal;
    sigemptyset(&action.sa_mask);
    // Each handled signal is held off while the handler runs, so a second one cannot break into
    // the cleanup.
    for (const int number : kSignals) sigaddset(&action.sa_mask, number);
    for (const int number : kSignals) sigaction(number, &action, nullptr);
}

bool removeOnInterrupt(const std::string &temporary, const std::string &shownName) {
    // A cut path would name a different file to delete, so a long one is refused; the shown name
    // is only printed and may be cut.
    if (temporary.size() >= kPathBytes) return false;
    const SignalsHeld held;
    for (Slot &slot : gSlots) {
        if (slot.used != 0) continue;
        copyTruncated(slot.temporary, temporary);
        copyTruncated(slot.shown, shownName);
        slot.used = 1;
        return true;
    }
    // All eight slots are taken; false tells the caller that this file is not covered.
    return false;
}

void forgetOnInterrupt(const std::string &temporary) {
    const SignalsHeld held;
    for (Slot &slot : gSlots) {
        // A path that was never entered matches no slot and changes nothing.
        if (slot.used != 0 && temporary == slot.temporary) slot.used = 0;
    }
}
