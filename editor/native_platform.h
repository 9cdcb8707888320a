// The GTK side of the page services: the bridge's platform interfaces for
// the main loop, drags out of a page and child plug-in windows, one adapter
// per header. The owner prompt is in owner_prompt.h.
#pragma once

#include "editor/gtk_drag_starter.h"
#include "editor/gtk_main_thread.h"
#include "editor/gtk_plugin_window.h"
#include "editor/gtk_plugin_window_host.h"
