// Where the plug-in bundle that holds this code lives.
#pragma once

#include <string>

// The bundle folder (the one holding Contents/Info.plist) around the library
// this code was loaded from, or the empty string when the code is not running
// from a bundle (a test executable, say).
std::string ownBundlePath();

// The bundle's Contents/Resources folder, or the empty string.
std::string ownBundleResourcesPath();
