// The GTK side of the page services: the main loop, drags out of a page,
// child plug-in windows and the owner prompt, as the bridge's platform
// interfaces. Main thread only, except MainThreadPoster::post.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

#include "bridge/drag_out.h"
#include "bridge/main_thread.h"
#include "bridge/plugin_windows.h"

typedef struct _OrvelinVarovAUHostView OrvelinVarovAUHostView;

// Posts onto GLib's default main context, which the GTK main loop runs.
class GtkMainThreadPoster final : public MainThreadPoster {
public:
    void post(std::function<void()> task) override;
};

// What a drag carries and shows; kept on the source widget under
// kDragDescriptionKey from just before the drag begins until the next drag
// from that widget replaces it, so that drag-begin handlers (which GTK runs
// while the drag is being started) and drag-data-get can read it.
struct DragDescription {
    std::string fileUrl;
    std::string label;
    std::string badge;
    Rgba accent;
};
inline constexpr const char *kDragDescriptionKey = "orvelin-drag-description";

// Starts drags from the web view that asked (its parent widget, as a
// dragging source), else from the host view.
class GtkDragStarter final : public DragStarter {
public:
    explicit GtkDragStarter(OrvelinVarovAUHostView *hostView);
    ~GtkDragStarter() override;
    GtkDragStarter(const GtkDragStarter &) = delete;
    GtkDragStarter &operator=(const GtkDragStarter &) = delete;

    void beginNativeDrag(const std::string &fileUrl, const std::string &label, const std::string &badge, Rgba accent,
                         std::shared_ptr<PageTarget> source) override;

private:
    GWeakRef hostView_;
};

// One child window: a GtkWindow holding a plain web view.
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
