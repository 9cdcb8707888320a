// Looking up a host feature in the list LV2 hands to a plug-in or its UI.
#pragma once

#include <lv2/core/lv2.h>

#include <cstring>

// The entry for `uri`, or null. Some hosts end the list with a feature whose
// URI is null rather than with a null pointer: either ends it.
inline const LV2_Feature *featureEntry(const LV2_Feature *const *features, const char *uri) {
    for (; features != nullptr && *features != nullptr && (*features)->URI != nullptr; ++features) {
        if (std::strcmp((*features)->URI, uri) == 0) return *features;
    }
    return nullptr;
}

// The data of the feature `uri`, or null when the host does not offer it.
inline const void *findFeature(const LV2_Feature *const *features, const char *uri) {
    const LV2_Feature *entry = featureEntry(features, uri);
    return entry != nullptr ? entry->data : nullptr;
}

// Whether the host offers `uri` (some features carry no data).
inline bool hasFeature(const LV2_Feature *const *features, const char *uri) {
    return featureEntry(features, uri) != nullptr;
}
