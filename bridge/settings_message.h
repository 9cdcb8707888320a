// The "dspParam" message: effect settings from the page into the live
// settings block, read by the render on its next call.
#pragma once

#include "bridge/page_value.h"

struct DspBlock;

// Stores each known key of a dictionary body into its field of the block,
// clamped into the field's range, one atomic store per field; absent keys
// leave their fields unchanged. Other bodies change nothing. It never waits
// for the render.
void applySettingsMessage(const PageValue &body, DspBlock &block);
