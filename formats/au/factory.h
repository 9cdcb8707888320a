// The component's factory, the Open, Close and Lookup entries of its plug-in
// interface record, Uninitialize, and the selector table Lookup serves.
#pragma once

#include <array>

#include "formats/au/au_types.h"

extern "C" __attribute__((visibility("default"))) AudioComponentPlugInInterface *
OrvelinVarovAUFactory(const AudioComponentDescription *description);

OSStatus auOpen(void *self, AudioComponentInstance instance);
OSStatus auClose(void *self);
AudioComponentMethod auLookup(int16_t selector);
OSStatus auUninit(void *self);

// Entry points by selector: index = selector − 1.
extern const std::array<AudioComponentMethod, 18> kAuSelectorTable;
