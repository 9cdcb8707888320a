// One child plug-in window as the bridge's PluginWindow: a GtkWindow holding
// a plain web view, held weakly. Main thread only.
#pragma once

#include <gtk/gtk.h>

#include "bridge/plugin_windows.h"

class GtkPluginWindow final : public PluginWindow {
public:
    explicit GtkPluginWindow(GtkWindow *window);
    ~GtkPluginWindow() override;
    GtkPluginWindow(const GtkPluginWindow &) = delete;
    GtkPluginWindow &operator=(const GtkPluginWindow &) = delete;

    bool isVisible() const override;
    void bringToFront() override;
    void close() override;

    // Null once the window is destroyed.
    GtkWindow *window() const;

private:
    GWeakRef window_;
};

// The PluginWindow a child GtkWindow was made for, or null.
const PluginWindow *pluginWindowOf(GtkWindow *window);
