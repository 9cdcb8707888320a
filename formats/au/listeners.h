// Property listeners, and the parameter entries a host looks up although the
// plug-in publishes no parameters (its settings come from the page).
#pragma once

#include "formats/au/au_types.h"

struct OrvelinAU;

OSStatus auAddListener(void *self, AudioUnitPropertyID prop, AudioUnitPropertyListenerProc proc,
                       void *userData);
OSStatus auRemoveListener(void *self, AudioUnitPropertyID prop,
                          AudioUnitPropertyListenerProc proc);
OSStatus auRemoveListenerUser(void *self, AudioUnitPropertyID prop,
                              AudioUnitPropertyListenerProc proc, void *userData);

// Calls every registration of `prop` with a procedure, in registration order.
void notifyListeners(OrvelinAU &au, AudioUnitPropertyID prop, AudioUnitScope scope,
                     AudioUnitElement element);

OSStatus auGetParam(void *self, AudioUnitParameterID param, AudioUnitScope scope,
                    AudioUnitElement element, AudioUnitParameterValue *outValue);
OSStatus auSetParam(void *self, AudioUnitParameterID param, AudioUnitScope scope,
                    AudioUnitElement element, AudioUnitParameterValue value,
                    uint32_t bufferOffsetInFrames);
OSStatus auScheduleParams(void *self, const AudioUnitParameterEvent *events, uint32_t numEvents);
