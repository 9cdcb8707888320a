// The editor library's one exported entry, called by the core's view factory.
#include <type_traits>

#include "editor/view_factory.h"

extern "C" __attribute__((visibility("default"))) void *OrvelinVarovEditorMakeHostView(
    const OrvelinCoreInterface *core, AudioUnit unit, float preferredWidth, float preferredHeight);

extern "C" void *OrvelinVarovEditorMakeHostView(const OrvelinCoreInterface *core, AudioUnit unit,
                                                float preferredWidth, float preferredHeight) {
    if (core == nullptr || core->version != kOrvelinCoreInterfaceVersion) return nullptr;
    try {
        return orvelinVarovAUCocoaViewForAudioUnit(*core, unit, preferredWidth, preferredHeight);
    } catch (...) {
        return nullptr;
    }
}

// Keeps the entry's signature in step with the type the core calls it by.
static_assert(std::is_same_v<decltype(&OrvelinVarovEditorMakeHostView), OrvelinEditorEntry>);
