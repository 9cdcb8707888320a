// The bundle's description, as Turtle text made from the port and preset
// tables: what hosts read before they load the plug-in.
#pragma once

#include <string>
#include <string_view>

// manifest.ttl: the plug-in, its library file name, the presets, and its
// editor's library when there is one (`uiBinary` not empty).
std::string manifestTtl(std::string_view binary, std::string_view uiBinary = {});
// orvelin-varov.ttl: the plug-in, its ports, groups and rack property.
std::string pluginTtl();
// presets.ttl: each preset's port values and rack.
std::string presetsTtl();
