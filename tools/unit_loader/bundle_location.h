// Where a host of ours finds the plug-in bundle when it is not told.
#pragma once

#include <string>

// `given` when not empty, else $ORVELIN_BUNDLE, else the bundle built next to
// the running program.
std::string findBundle(const std::string &given);
