// A script message's body as the page bridge reads it. The web engine hands
// the value the page posted as a JavaScriptCore value; this turns it into a
// PageValue with the kinds the page used (booleans stay booleans).
#pragma once

#include <jsc/jsc.h>

#include <optional>

#include "bridge/page_value.h"

// undefined and null become null; arrays (tested before objects, since they
// are objects too) become arrays, holes as null; other objects become
// dictionaries of their enumerable properties. A value nested deeper than
// kMaxPageValueNesting (a cyclic one, say) gives nothing, and the message is
// dropped as malformed.
std::optional<PageValue> pageValueFromScript(JSCValue *value);
