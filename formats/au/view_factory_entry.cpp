// The view factory named by the view-factory property: an exported entry
// that bears the class name and hands the host its table. The factory's work
// (the rack, the host view, the page) is the editor library's; this side only
// opens that library, once, and lends it the core.
#include <dlfcn.h>

#include <memory>
#include <string>
#include <utility>

#include "bridge/dispatcher.h"
#include "bridge/meter_feed.h"
#include "engine/dsp_block.h"
#include "formats/au/own_bundle.h"
#include "formats/au/view_factory.h"
#include "formats/au/core_interface.h"

OrvelinCoreInterface makeCoreInterface(std::string resourcesPath) {
    OrvelinCoreInterface core;
    core.initDefaultRackOnce = &initDefaultRackOnce;
    core.dispatchPageMessage = &dispatchPageMessage;
    core.settings = &processWideSettings();
    core.meterFeedTick = [](MeterFeedState &state) { return meterFeedTick(state, gDsp); };
    core.resourcesPath = std::move(resourcesPath);
    return core;
}

namespace {

struct EditorLibrary {
    OrvelinCoreInterface core;
    OrvelinEditorEntry entry = nullptr;
};

// Opened on the first request and kept for the life of the process: views,
// timers and types of the editor live in it, so it is never closed. A
// library that fails to open is not retried; the bundle does not change
// while the process runs.
const EditorLibrary &editorLibrary() {
    static const EditorLibrary library = [] {
        EditorLibrary opened;
        const std::string bundle = ownBundlePath();
        if (bundle.empty()) return opened;
        opened.core = makeCoreInterface(ownBundleResourcesPath());
        const std::string path = bundle + "/Contents/Linux/" + kOrvelinEditorLibraryName;
        void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) return opened;
        opened.entry = reinterpret_cast<OrvelinEditorEntry>(dlsym(handle, kOrvelinEditorEntryName));
        return opened;
    }();
    return library;
}

uint32_t interfaceVersion() { return 0; }

const char *description() { return "ORVELIN Audio Unit UI"; }

void *uiViewForAudioUnit(AudioUnit unit, float preferredWidth, float preferredHeight) {
    try {
        const EditorLibrary &library = editorLibrary();
        if (library.entry == nullptr) return nullptr;
        return library.entry(&library.core, unit, preferredWidth, preferredHeight);
    } catch (...) {
        // The host called through C; nothing may unwind into it.
        return nullptr;
    }
}

constexpr AUViewFactory kViewFactory{&interfaceVersion, &description, &uiViewForAudioUnit};

}  // namespace

extern "C" const AUViewFactory *OrvelinVarovAUCocoaView(void) { return &kViewFactory; }
