/*
 * Copies a JavaScriptCore value into a PageValue by walking it recursively. Scalars convert
 * directly, while arrays and objects convert their members one level deeper. A failure at any
 * level passes straight up, so the caller gets the whole value or nothing.
 */
#include "editor/page_value_from_script.h"

#include <glib.h>

#include <string>

#include "bridge/page_value_json.h"

namespace {

// Owns one reference of a GObject for the length of a scope.
struct ObjectRef {
    // Takes over a reference the caller already has, without adding one. The JSC property getters
    // return such references, and this releases them on the early returns as well.
    explicit ObjectRef(gpointer held) : object(held) {}
    ~ObjectRef() {
        if (object != nullptr) g_object_unref(object);
    }
    ObjectRef(const ObjectRef &) = delete;
    ObjectRef &operator=(const ObjectRef &) = delete;
    gpointer object;
};

// Copies a string the caller owns and frees the original; null becomes empty.
std::string takeText(char *text) {
    std::string copy = text != nullptr ? text : "";
    g_free(text);
    return copy;
}

std::optional<PageValue> convert(JSCValue *value, int depth) {
    // Also what ends the recursion on a cyclic value: the outermost value has depth 0, and members
    // at exactly kMaxPageValueNesting still convert.
    if (depth > kMaxPageValueNesting) return std::nullopt;
    if (value == nullptr || jsc_value_is_undefined(value) || jsc_value_is_null(value)) return PageValue();
    if (jsc_value_is_boolean(value)) return PageValue::boolean(jsc_value_to_boolean(value) != FALSE);
    if (jsc_value_is_number(value)) return PageValue::number(jsc_value_to_double(value));
    if (jsc_value_is_string(value)) return PageValue::string(takeText(jsc_value_to_string(value)));
    if (jsc_value_is_array(value)) {
        ObjectRef length(jsc_value_object_get_property(value, "length"));
        // The length is read once, so elements added while the loop runs are not visited. A count
        // of zero or less reserves nothing and gives an empty array.
        const int32_t count = jsc_value_to_int32(static_cast<JSCValue *>(length.object));
        PageValue::Array elements;
        elements.reserve(count > 0 ? static_cast<size_t>(count) : 0);
        for (int32_t i = 0; i < count; ++i) {
            ObjectRef element(jsc_value_object_get_property_at_index(value, static_cast<guint>(i)));
            std::optional<PageValue> converted = convert(static_cast<JSCValue *>(element.object), depth + 1);
            if (!converted) return std::nullopt;
            elements.push_back(std::move(*converted));
        }
        return PageValue::array(std::move(elements));
    }
    if (jsc_value_is_object(value)) {
        PageValue dictionary = PageValue::dictionary();
        // Null when the object has no enumerable properties, which the loop and g_strfreev both
        // accept; the result is then an empty dictionary.
        char **names = jsc_value_object_enumerate_properties(value);
        for (char **name = names; name != nullptr && *name != nullptr; ++name) {
            ObjectRef member(jsc_value_object_get_property(value, *name));
            std::optional<PageValue> converted = convert(static_cast<JSCValue *>(member.object), depth + 1);
            if (!converted) {
                // The name list is a plain C array outside ObjectRef's care, so this early return
                // has to free it itself.
                g_strfreev(names);
                return std::nullopt;
            }
            dictionary.set(*name, std::move(*converted));
        }
        g_strfreev(names);
        return dictionary;
    }
    // Symbols, big integers and the like cannot be posted; read as null.
    return PageValue();
}

}  // namespace

std::optional<PageValue> pageValueFromScript(JSCValue *value) { return convert(value, 0); }
