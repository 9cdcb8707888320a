/*
 * Converts between JSON and PageValue by recursion in both directions. Reading parses the whole
 * text into a JSON tree first, then rebuilds that tree as page values; a failure at any depth
 * turns the whole result into nothing, so a caller never gets a partly converted message. Writing
 * walks the page value and builds a new JSON tree, and has no failure result of its own.
 */
#include "bridge/page_value_json.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace {

// `nesting` counts the arrays and objects around this value, 0 for the root. Only containers are
// tested against the limit, so a number inside 256 nested arrays converts while a 257th array is
// refused.
std::optional<PageValue> fromJson(const nlohmann::json &json, int nesting) {
    switch (json.type()) {
        case nlohmann::json::value_t::null:
            return PageValue();
        case nlohmann::json::value_t::boolean:
            return PageValue::boolean(json.get<bool>());
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
        case nlohmann::json::value_t::number_float:
            // All numbers become doubles, so an integer beyond 2^53 may be rounded:
            // 9007199254740993 arrives as 9007199254740992.
            return PageValue::number(json.get<double>());
        case nlohmann::json::value_t::string:
            return PageValue::string(json.get<std::string>());
        case nlohmann::json::value_t::array: {
            if (nesting >= kMaxPageValueNesting) return std::nullopt;
            PageValue::Array elements;
            elements.reserve(json.size());
            for (const nlohmann::json &element : json) {
                std::optional<PageValue> value = fromJson(element, nesting + 1);
                if (!value) return std::nullopt;
                elements.push_back(std::move(*value));
            }
            return PageValue::array(std::move(elements));
        }
        case nlohmann::json::value_t::object: {
            if (nesting >= kMaxPageValueNesting) return std::nullopt;
            PageValue dictionary = PageValue::dictionary();
            // The default JSON object holds its keys sorted, so members are set in key order
            // rather than in the order of the text.
            for (const auto &[key, element] : json.items()) {
                std::optional<PageValue> value = fromJson(element, nesting + 1);
                if (!value) return std::nullopt;
                dictionary.set(key, std::move(*value));
            }
            return dictionary;
        }
        case nlohmann::json::value_t::binary:
        case nlohmann::json::value_t::discarded:
            break;
    }
    return std::nullopt;
}

}  // namespace

std::optional<PageValue> parsePageJson(std::string_view text) noexcept {
    try {
        // With exceptions off, malformed text yields a discarded value instead of a throw.
        const nlohmann::json json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
        if (json.is_discarded()) return std::nullopt;
        return fromJson(json, 0);
    } catch (...) {
        // Only allocation can fail here; a message that cannot be held is
        // dropped like a malformed one.
        return std::nullopt;
    }
}

nlohmann::json pageValueJson(const PageValue &value) {
    switch (value.kind()) {
        case PageValue::Kind::Null:
            return nullptr;
        case PageValue::Kind::Boolean:
            return *value.asBoolean();
        case PageValue::Kind::Number: {
            const double number = *value.asNumber();
            // JSON has no spelling for NaN or an infinity, so the test comes before the number is
            // wrapped.
            return std::isfinite(number) ? nlohmann::json(number) : nlohmann::json(nullptr);
        }
        case PageValue::Kind::String:
            return *value.asString();
        case PageValue::Kind::Array: {
            nlohmann::json array = nlohmann::json::array();
            for (const PageValue &element : *value.asArray()) array.push_back(pageValueJson(element));
            return array;
        }
        case PageValue::Kind::Dictionary: {
            nlohmann::json object = nlohmann::json::object();
            for (const PageValue::Member &member : *value.asDictionary()) object[member.key] = pageValueJson(member.value);
            return object;
        }
    }
    return nullptr;
}
