// Initialize, Reset and Render: the entries that size, clear and run the
// engine of one instance.
#pragma once

#include "formats/au/au_types.h"

OSStatus auInit(void *self);
OSStatus auReset(void *self, AudioUnitScope scope, AudioUnitElement element);
// Real-time: no lock, no I/O, and no allocation unless the maximum frame count
// was raised after initialization (the scratch buffers then grow once).
OSStatus auRender(void *self, AudioUnitRenderActionFlags *ioActionFlags,
                  const AudioTimeStamp *inTimeStamp, uint32_t inOutputBusNumber,
                  uint32_t inNumberFrames, AudioBufferList *ioData);
