// Creation side of the host-facing values. Every function returns a value
// with one reference that the caller owns.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/au/host_value.h"

HostStringRef makeHostString(std::string_view text);
const HostNumber *makeHostNumber(int64_t value);
HostURLRef makeHostURL(std::string_view path);

// Takes over the caller's references to the keys' values.
HostDictionaryRef makeHostDictionary(
    const std::vector<std::pair<std::string_view, HostValueRef>> &entries);

// Number of live values made by this process; tests use it to find leaks.
int64_t liveHostValueCount();
