// JSON text as a page value, for page messages that arrive as text rather
// than as the web engine's converted script values.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "bridge/page_value.h"

// Deeper nesting than any page message uses; refused so that converting and
// destroying a hostile value cannot exhaust the stack.
inline constexpr int kMaxPageValueNesting = 256;

// The page value of the JSON text, or nothing when the text is not valid
// JSON (or nests deeper than kMaxPageValueNesting). Never throws.
std::optional<PageValue> parsePageJson(std::string_view text) noexcept;

// The JSON of a page value; a number that is no finite number becomes null,
// as in a script's JSON.
nlohmann::json pageValueJson(const PageValue &value);
