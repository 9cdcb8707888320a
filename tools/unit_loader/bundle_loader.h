// Loads a plug-in bundle the way a host does: reads Contents/Info.plist,
// dlopens the library under Contents/Linux and looks the factory up by the
// name the property list gives.
#pragma once

#include <string>

#include "formats/au/au_types.h"

struct LoadedBundle {
    std::string bundleDir;
    std::string libraryPath;
    std::string factoryName;
    std::string name;
    AudioComponentDescription description{};
    void *library = nullptr;
    AudioComponentFactoryFunction factory = nullptr;
};

// On failure returns false and says why in `error`.
bool loadBundle(const std::string &bundleDir, LoadedBundle &bundle, std::string &error);

// Looks up another exported entry of the loaded library, or null.
void *bundleSymbol(const LoadedBundle &bundle, const char *name);

// "aufx" -> the four-character code; false unless exactly four characters.
bool fourCharCode(const std::string &text, OSType &code);
