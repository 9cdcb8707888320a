/*
 * Copies the readings published in gDsp into the caller's record once its size matches this
 * layout.
 */
#include "formats/au/meter_export.h"

#include "engine/dsp_block.h"
#include "formats/au/published_meters.h"

extern "C" int OrvelinVarovReadMeters(OrvelinVarovMeters *meters, size_t size) {
    if (meters == nullptr || size != sizeof(OrvelinVarovMeters)) return 1;
    readPublishedMeters(gDsp, *meters);
    readPublishedBands(gDsp, *meters);
    return 0;
}
