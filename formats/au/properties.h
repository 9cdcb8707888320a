// The property entries: what the host may ask of an instance and set on it.
#pragma once

#include "formats/au/au_types.h"

OSStatus auGetPropInfo(void *self, AudioUnitPropertyID prop, AudioUnitScope scope,
                       AudioUnitElement element, uint32_t *outDataSize, uint8_t *outWritable);
OSStatus auGetProp(void *self, AudioUnitPropertyID prop, AudioUnitScope scope,
                   AudioUnitElement element, void *outData, uint32_t *ioDataSize);
OSStatus auSetProp(void *self, AudioUnitPropertyID prop, AudioUnitScope scope,
                   AudioUnitElement element, const void *inData, uint32_t inDataSize);

// Name of the editor's view factory, reported by the view-factory property.
inline constexpr const char *kViewFactoryClassName = "OrvelinVarovAUCocoaView";
