/*
 * Formats numbers as text, adds units to them and joins lists; rangeText passes its two formatted
 * bounds through withUnit, so a range and a single value treat units alike.
 */
#include "tools/render/option_text.h"

#include <cstdio>

std::string numberText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string withUnit(const std::string &value, const SettingRange &range) {
    // The empty test comes first because front() needs at least one character.
    if (range.unit.empty() || range.unit.front() == ':') return value;
    return value + " " + std::string(range.unit);
}

std::string rangeText(const SettingRange &range) {
    return withUnit(numberText(range.lower) + "…" + numberText(range.upper), range);
}

std::string joinedText(const std::vector<std::string> &items) {
    std::string text;
    for (const std::string &item : items) text += (text.empty() ? "" : ", ") + item;
    return text;
}
