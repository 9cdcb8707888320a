#include "editor/view_factory.h"

#include "editor/editor_facts.h"
#include "editor/editor_view.h"

GtkWidget *orvelinVarovAUCocoaViewForAudioUnit(const OrvelinCoreInterface &core, AudioUnit, float, float) {
    core.initDefaultRackOnce();
    // A host that never opened a display (or a headless one) gets no view
    // rather than a toolkit abort.
    if (gdk_display_get_default() == nullptr) return nullptr;
    return hostViewNew(core, kEditorWidth, kEditorHeight);
}
