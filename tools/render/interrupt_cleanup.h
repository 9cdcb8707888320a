// What Ctrl-C (SIGINT), SIGTERM or SIGHUP do to a program that writes files
// under temporary names: the handler removes every unfinished temporary
// file, says which outputs were not written, and ends the program by the same
// signal, so that the shell sees the usual status (128 + the signal) and a
// script's loop stops with it.
//
// A handler rather than a flag polled between blocks: the program may be
// blocked for a long time where no poll runs (opening a FIFO nobody reads
// yet, writing into a full pipe). The handler touches only memory prepared
// beforehand: paths copied into fixed slots, with the signals blocked while a
// slot changes, and it calls only unlink, write, sigprocmask, signal, raise
// and _exit.
#pragma once

#include <string>

void installInterruptCleanup(const char *program);

// Registers a temporary file before it is created, with the name the user
// knows its output by; false when every slot is taken or a path is too long.
bool removeOnInterrupt(const std::string &temporary, const std::string &shownName);
// After the temporary file was renamed into place or removed.
void forgetOnInterrupt(const std::string &temporary);
