/*
 * Holds a page message's value in one variant and offers two ways to read it. The as... methods
 * and the field look-ups built on them accept only the exact kind, while toNumber and toBoolean
 * convert between kinds for settings. Dictionaries are plain vectors whose keys stay unique
 * because members are added through set.
 */
#include "bridge/page_value.h"

#include <algorithm>
#include <cmath>

#include "bridge/numeric_text.h"

PageValue PageValue::boolean(bool value) { return PageValue(std::in_place_type<bool>, value); }

PageValue PageValue::number(double value) { return PageValue(std::in_place_type<double>, value); }

PageValue PageValue::string(std::string value) {
    return PageValue(std::in_place_type<std::string>, std::move(value));
}

PageValue PageValue::array() { return PageValue(std::in_place_type<Array>); }

PageValue PageValue::array(Array elements) { return PageValue(std::in_place_type<Array>, std::move(elements)); }

PageValue PageValue::dictionary() { return PageValue(std::in_place_type<Dictionary>); }

PageValue PageValue::dictionary(Dictionary members) {
    PageValue result = dictionary();
    // Going through set merges repeated keys, the later value winning in the earlier place: a:1,
    // b:2, a:3 becomes a:3, b:2.
    for (Member &member : members) result.set(std::move(member.key), std::move(member.value));
    return result;
}

// The cast relies on Storage listing its alternatives in the order of Kind: index 0 is monostate
// and Null, 3 is the string and String. Reordering one without the other would mislabel values.
PageValue::Kind PageValue::kind() const noexcept { return static_cast<Kind>(storage_.index()); }

std::optional<bool> PageValue::asBoolean() const noexcept {
    if (const bool *value = std::get_if<bool>(&storage_)) return *value;
    return std::nullopt;
}

std::optional<double> PageValue::asNumber() const noexcept {
    if (const double *value = std::get_if<double>(&storage_)) return *value;
    return std::nullopt;
}

const std::string *PageValue::asString() const noexcept { return std::get_if<std::string>(&storage_); }

const PageValue::Array *PageValue::asArray() const noexcept { return std::get_if<Array>(&storage_); }

const PageValue::Dictionary *PageValue::asDictionary() const noexcept { return std::get_if<Dictionary>(&storage_); }

void PageValue::set(std::string key, PageValue value) {
    Dictionary *members = std::get_if<Dictionary>(&storage_);
    if (members == nullptr) return;
    auto same = std::find_if(members->begin(), members->end(), [&](const Member &m) { return m.key == key; });
    if (same != members->end()) {
        same->value = std::move(value);
    } else {
        members->push_back(Member{std::move(key), std::move(value)});
    }
}

const PageValue *PageValue::field(std::string_view key) const noexcept {
    const Dictionary *members = asDictionary();
    if (members == nullptr) return nullptr;
    for (const Member &member : *members) {
        // The search can stop at the first match, as no key occurs twice.
        if (member.key == key) return member.value.isNull() ? nullptr : &member.value;
    }
    return nullptr;
}

std::optional<bool> PageValue::booleanField(std::string_view key) const noexcept {
    const PageValue *value = field(key);
    return value != nullptr ? value->asBoolean() : std::nullopt;
}

std::optional<double> PageValue::numberField(std::string_view key) const noexcept {
    const PageValue *value = field(key);
    return value != nullptr ? value->asNumber() : std::nullopt;
}

std::optional<std::string_view> PageValue::stringField(std::string_view key) const noexcept {
    const PageValue *value = field(key);
    if (value == nullptr) return std::nullopt;
    const std::string *text = value->asString();
    if (text == nullptr) return std::nullopt;
    // The view points into this value's own text, so it must not outlive the value or a change to
    // that field.
    return std::string_view(*text);
}

std::optional<double> PageValue::toNumber() const noexcept {
    switch (kind()) {
        case Kind::Boolean:
            return *asBoolean() ? 1.0 : 0.0;
        case Kind::Number: {
            const double value = *asNumber();
            if (std::isnan(value)) return std::nullopt;
            return value;
        }
        case Kind::String:
            // No NaN check is needed here, because leadingNumber never returns one: " 12.5 dB"
            // gives 12.5 and "off" gives 0.
            return leadingNumber(*asString());
        case Kind::Null:
        case Kind::Array:
        case Kind::Dictionary:
            break;
    }
    return std::nullopt;
}

std::optional<bool> PageValue::toBoolean() const noexcept {
    const std::optional<double> value = toNumber();
    if (!value) return std::nullopt;
    // Text is judged by its leading number, so "1" is true, while "0" and even "true" are false.
    return *value != 0.0;
}

// The kinds must match before the contents are compared, so boolean true differs from number 1.
// Dictionaries compare member by member in order, so the same keys inserted in another order are
// unequal.
bool operator==(const PageValue &a, const PageValue &b) { return a.storage_ == b.storage_; }
