#include "editor/gtk_main_thread.h"

#include <glib.h>

#include <utility>

namespace {

gboolean runTask(gpointer data) {
    (*static_cast<std::function<void()> *>(data))();
    return G_SOURCE_REMOVE;
}

}  // namespace

void GtkMainThreadPoster::post(std::function<void()> task) {
    // g_idle_add is safe from any thread; a task still queued when the
    // context goes away is dropped by its destroy notify.
    g_idle_add_full(G_PRIORITY_DEFAULT, &runTask, new std::function<void()>(std::move(task)),
                    [](gpointer data) { delete static_cast<std::function<void()> *>(data); });
}
