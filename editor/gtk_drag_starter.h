// Drags out of a page as the bridge's DragStarter: a GTK drag of a file
// reference, with a drawn drag image. Main thread only.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "bridge/drag_out.h"

typedef struct _OrvelinVarovAUHostView OrvelinVarovAUHostView;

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
