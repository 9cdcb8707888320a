// Control port values into an instance's settings block, by the same rules
// as the page's settings message: clamped into the setting's range (upper
// bound first), whole-number settings truncated toward zero, switches on for
// anything above zero; a value that is no number leaves the setting as it
// was. Real-time safe: one atomic store, nothing else.
#pragma once

#include <cstddef>

struct DspBlock;

// `setting` indexes kSettingRanges; the value is the port's, so for "bypass"
// it is the enable switch (on means not bypassed).
void storePortSetting(DspBlock &block, std::size_t setting, float portValue);
