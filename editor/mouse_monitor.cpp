#include "editor/mouse_monitor.h"

#include <gtk/gtk.h>

#include <utility>
#include <vector>

namespace {

struct Monitor {
    unsigned token;
    MouseMonitorHandler handler;
};

std::vector<Monitor> &monitors() {
    static std::vector<Monitor> all;
    return all;
}

void dispatchEvent(GdkEvent *event, gpointer) {
    if (isMonitoredMouseEvent(event) && !monitors().empty()) {
        // A handler may add or remove monitors; walk a copy.
        const std::vector<Monitor> snapshot = monitors();
        for (const Monitor &monitor : snapshot) monitor.handler(event);
    }
    gtk_main_do_event(event);
}

}  // namespace

bool isMonitoredMouseEvent(const GdkEvent *event) {
    if (event == nullptr) return false;
    switch (event->type) {
        case GDK_BUTTON_PRESS:
            return event->button.button == GDK_BUTTON_PRIMARY;
        case GDK_MOTION_NOTIFY:
            return (event->motion.state & GDK_BUTTON1_MASK) != 0;
        default:
            return false;
    }
}

unsigned addMouseMonitor(MouseMonitorHandler handler) {
    static bool installed = false;
    static unsigned nextToken = 0;
    if (!installed) {
        // GTK has no way to read back the handler it runs; gtk_init installs
        // gtk_main_do_event, which is what every event is handed to here.
        gdk_event_handler_set(&dispatchEvent, nullptr, nullptr);
        installed = true;
    }
    const unsigned token = ++nextToken;
    monitors().push_back({token, std::move(handler)});
    return token;
}

void removeMouseMonitor(unsigned token) {
    auto &all = monitors();
    for (auto it = all.begin(); it != all.end(); ++it) {
        if (it->token == token) {
            all.erase(it);
            return;
        }
    }
}
