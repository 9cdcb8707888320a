// A local monitor of the left-button presses and drags of this process, on
// GTK's process-wide event handler. Every event still goes on to GTK exactly
// as it came: the monitor only looks. Main thread only.
#pragma once

#include <gdk/gdk.h>

#include <functional>

using MouseMonitorHandler = std::function<void(GdkEvent *event)>;

// Left-button press, or pointer motion while the left button is held. The
// double- and triple-press events GDK adds after a press are not presses.
bool isMonitoredMouseEvent(const GdkEvent *event);

// Returns a token for removeMouseMonitor. The first monitor installs the
// process-wide handler, which stays installed and forwards everything.
unsigned addMouseMonitor(MouseMonitorHandler handler);
void removeMouseMonitor(unsigned token);
