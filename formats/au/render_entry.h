// Initialize, Reset, Render and the MIDI call: the entries that size, clear,
// run and steer the engine of one instance.
#pragma once

#include "formats/au/au_types.h"

OSStatus auInit(void *self);
OSStatus auReset(void *self, AudioUnitScope scope, AudioUnitElement element);
// Real-time: no lock, no I/O, and no allocation unless the maximum frame count
// was raised after initialization (the scratch buffers then grow once).
OSStatus auRender(void *self, AudioUnitRenderActionFlags *ioActionFlags,
                  const AudioTimeStamp *inTimeStamp, uint32_t inOutputBusNumber,
                  uint32_t inNumberFrames, AudioBufferList *ioData);
// A MIDI channel message for the next render call, `offsetSampleFrame`
// frames into it. Real-time. System messages are ignored; a data byte above
// 127, or a message beyond what one render call holds, is refused with
// kAudio_ParamError.
OSStatus auMidiEvent(void *self, uint32_t status, uint32_t data1, uint32_t data2, uint32_t offsetSampleFrame);
