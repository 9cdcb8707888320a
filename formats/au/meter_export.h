// Exported reading of the published meters, for hosts without an editor.
#pragma once

#include "formats/au/orvelin_entries.h"

extern "C" __attribute__((visibility("default"))) int OrvelinVarovReadMeters(
    OrvelinVarovMeters *meters, size_t size);
