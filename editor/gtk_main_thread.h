// The main loop as the bridge's MainThreadPoster: tasks posted from any
// thread run on GLib's default main context, which the GTK main loop runs.
#pragma once

#include <functional>

#include "bridge/main_thread.h"

class GtkMainThreadPoster final : public MainThreadPoster {
public:
    void post(std::function<void()> task) override;
};
