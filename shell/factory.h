// The component's factory and the Open, Close and Lookup entries of its
// plug-in interface record.
#pragma once

#include "platform/au_types.h"

extern "C" __attribute__((visibility("default"))) AudioComponentPlugInInterface *
OrvelinVarovAUFactory(const AudioComponentDescription *description);
