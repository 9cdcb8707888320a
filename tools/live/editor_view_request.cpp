/*
 * Asks the hosted unit for its view property, loads the bundle named there and calls the entry
 * that carries the class name to get the factory, stopping with an error text at the first step
 * that fails.
 */
#include "tools/live/editor_view_request.h"

bool findEditorViewFactory(HostedUnit &unit, EditorViewFactory &found, std::string &error) {
    AudioUnitCocoaViewInfo info{};
    uint32_t size = sizeof info;
    const OSStatus status = unit.getProperty(kAudioUnitProperty_CocoaUI, kAudioUnitScope_Global, 0, &info, &size);
    if (status != 0) {
        error = "the plug-in names no editor (view-factory property: status " + std::to_string(status) + ")";
        return false;
    }
    // The property hands over one reference to each value.
    const std::string location = info.mCocoaAUViewBundleLocation != nullptr ? info.mCocoaAUViewBundleLocation->path : "";
    const std::string className = info.mCocoaAUViewClass[0] != nullptr ? info.mCocoaAUViewClass[0]->utf8 : "";
    // Both strings were copied above, since the values may be gone once these references are
    // released.
    HostValueRelease(info.mCocoaAUViewBundleLocation);
    HostValueRelease(info.mCocoaAUViewClass[0]);
    if (location.empty() || className.empty()) {
        error = "the plug-in's view-factory property gives no bundle or no class";
        return false;
    }
    // From here on a failure can leave `found` partly filled, so its fields count only after true
    // is returned.
    if (!loadBundle(location, found.bundle, error)) return false;
    auto entry = reinterpret_cast<AUViewFactoryEntry>(bundleSymbol(found.bundle, className.c_str()));
    if (entry == nullptr) {
        error = found.bundle.libraryPath + " has no view factory named " + className;
        return false;
    }
    found.className = className;
    found.factory = entry();
    if (found.factory == nullptr || found.factory->uiViewForAudioUnit == nullptr) {
        error = "the view factory " + className + " offers no views";
        return false;
    }
    return true;
}
