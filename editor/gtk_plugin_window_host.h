// The child plug-in windows of one host view, as the bridge's
// PluginWindowHost: utility windows kept above, each with its own web view
// in the editor's web process. Main thread only.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <vector>

#include "bridge/plugin_windows.h"

typedef struct _OrvelinVarovAUHostView OrvelinVarovAUHostView;

class GtkPluginWindowHost final : public PluginWindowHost {
public:
    explicit GtkPluginWindowHost(OrvelinVarovAUHostView *hostView);
    ~GtkPluginWindowHost() override;
    GtkPluginWindowHost(const GtkPluginWindowHost &) = delete;
    GtkPluginWindowHost &operator=(const GtkPluginWindowHost &) = delete;

    std::optional<WindowFrame> mainScreenVisibleFrame() override;
    std::shared_ptr<PluginWindow> createPluginWindow(const PluginWindowSetup &setup) override;

    // Every child window made here that still exists, including one a newer
    // window of its slug replaced in the table while it was minimised: all
    // of them fade, are watched by the mouse monitor and close with the
    // editor.
    std::vector<GtkWindow *> liveWindows() const;
    void destroyAll();

private:
    GWeakRef hostView_;
    // Shared with each window's destroy handler, which may outlive the host.
    std::shared_ptr<std::vector<GtkWindow *>> windows_ = std::make_shared<std::vector<GtkWindow *>>();
};
