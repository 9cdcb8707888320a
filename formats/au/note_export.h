// Exported reading of an instance's note events, for hosts without an editor.
#pragma once

#include "formats/au/orvelin_entries.h"

extern "C" __attribute__((visibility("default"))) int32_t OrvelinVarovReadNoteEvents(
    void *unit, OrvelinVarovNoteEvent *events, size_t capacity, size_t eventSize);
