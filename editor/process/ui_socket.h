// The editor process's end of the socket to the plug-in's UI library: lines
// in and out, never blocking, watched from the GTK main loop. Pings about
// the process are answered here, from the main loop, which is how the UI
// tells a busy editor from a hung one; every other message goes on to the
// handler. Main thread only.
#pragma once

#include <string>

#include "editor/process/editor_protocol.h"

// Whether fd is an open descriptor, other than the standard three, that
// the UI may have handed this process as its socket.
bool canBeUiSocket(int fd);

// Takes fd as the socket: closed on exec, read and written without blocking,
// and every descriptor above it closed.
void claimUiSocket(int fd);

// Reads the socket from the main loop from now on: each message goes to
// onMessage, and onClosed runs once when the UI closes its end.
void watchUiSocket(int fd, void (*onMessage)(const EditorMessage &), void (*onClosed)());

// Queues one line (editorLine's) for the UI and sends what the socket takes.
void sendToUi(std::string line);
