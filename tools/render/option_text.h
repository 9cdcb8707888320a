// How orvelin-render writes numbers, settings' ranges and lists, the same in
// its warnings and its help.
#pragma once

#include <string>
#include <vector>

#include "bridge/setting_ranges.h"

// Six significant digits, as printf's %g: "0.5", "100", "1e+06".
std::string numberText(double value);

// "100 ms"; a ratio's ":1" is left to the range it follows.
std::string withUnit(const std::string &value, const SettingRange &range);

// "0…100 ms".
std::string rangeText(const SettingRange &range);

// "a, b, c".
std::string joinedText(const std::vector<std::string> &items);
