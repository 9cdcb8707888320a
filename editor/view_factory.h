// OrvelinVarovAUCocoaView, the view factory: whatever instance and size the
// host passes, the editor is a new host view of the page's natural size
// (editor_facts.h) over the process-wide settings block and rack.
#pragma once

#include <gtk/gtk.h>

#include "formats/au/core_interface.h"

// Installs the default rack if nothing has yet, then makes the host view.
// Null when GTK has no display to show it on.
GtkWidget *orvelinVarovAUCocoaViewForAudioUnit(const OrvelinCoreInterface &core, AudioUnit unit,
                                                float preferredWidth, float preferredHeight);
