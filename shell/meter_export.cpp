/*
 * Fills the caller's meters from the engine's published values, or returns 1 with them untouched
 * when the pointer is null or the size differs.
 */
#include "shell/meter_export.h"

#include "engine/meters.h"

extern "C" int OrvelinVarovReadMeters(OrvelinVarovMeters *meters, size_t size) {
    if (meters == nullptr || size != sizeof(OrvelinVarovMeters)) return 1;
    readPublishedMeters(*meters);
    readPublishedBands(*meters);
    return 0;
}
