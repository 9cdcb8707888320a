// How a host finds a plug-in's editor: the view-factory property names a
// bundle and a class; the class is an entry of that bundle's main library,
// looked up by name, which returns the view factory. Nothing here loads a UI
// toolkit: only the factory's view call does.
#pragma once

#include <string>

#include "tools/unit_loader/bundle_loader.h"
#include "tools/unit_loader/hosted_unit.h"
#include "formats/au/view_factory.h"

struct EditorViewFactory {
    LoadedBundle bundle;  // the bundle the property names
    std::string className;
    const AUViewFactory *factory = nullptr;
};

// On failure returns false and says why in `error`.
bool findEditorViewFactory(HostedUnit &unit, EditorViewFactory &found, std::string &error);
