// The value a page message carries, as the web engine converts what the page
// passed to postMessage: null, boolean, number, text, array or dictionary.
// Booleans and numbers stay distinct kinds, because the page's script does not
// mix them and the handlers read each as the page wrote it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

class PageValue {
public:
    enum class Kind { Null, Boolean, Number, String, Array, Dictionary };

    struct Member;
    using Array = std::vector<PageValue>;
    // Insertion order is kept; a dictionary from a page holds a handful of
    // keys, so a linear look-up costs less than a tree.
    using Dictionary = std::vector<Member>;

    PageValue() = default;
    static PageValue boolean(bool value);
    static PageValue number(double value);
    static PageValue string(std::string value);
    // Empty ones are separate overloads: a default argument here would need
    // Member complete before the class is.
    static PageValue array();
    static PageValue array(Array elements);
    static PageValue dictionary();
    static PageValue dictionary(Dictionary members);

    Kind kind() const noexcept;
    bool isNull() const noexcept { return kind() == Kind::Null; }
    bool isArray() const noexcept { return kind() == Kind::Array; }
    bool isDictionary() const noexcept { return kind() == Kind::Dictionary; }

    // Each returns the value only when it is of exactly that kind.
    std::optional<bool> asBoolean() const noexcept;
    std::optional<double> asNumber() const noexcept;
    const std::string *asString() const noexcept;
    const Array *asArray() const noexcept;
    const Dictionary *asDictionary() const noexcept;

    // Adds a member to a dictionary, replacing one of the same key, so that a
    // key is held once as in a script object. Does nothing to other kinds.
    void set(std::string key, PageValue value);

    // A dictionary's field under the page's rule: a missing key, a null value,
    // or any lookup on a value that is not a dictionary gives no field.
    const PageValue *field(std::string_view key) const noexcept;
    // As field(), and a value of another kind than asked for counts as absent.
    std::optional<bool> booleanField(std::string_view key) const noexcept;
    std::optional<double> numberField(std::string_view key) const noexcept;
    std::optional<std::string_view> stringField(std::string_view key) const noexcept;

    // The number a setting reads from this value, as a script object literal
    // produces it: a number as it is, a boolean as 1 or 0, text as the number it
    // begins with (0 when it begins with none). Null, arrays, dictionaries and a
    // NaN give no number, so they can never reach the engine.
    std::optional<double> toNumber() const noexcept;
    // The flag a setting reads: any non-zero number is true.
    std::optional<bool> toBoolean() const noexcept;

    friend bool operator==(const PageValue &, const PageValue &);

private:
    using Storage = std::variant<std::monostate, bool, double, std::string, Array, Dictionary>;
    template <typename T, typename... Args>
    explicit PageValue(std::in_place_type_t<T> kind, Args &&...args) : storage_(kind, std::forward<Args>(args)...) {}

    Storage storage_;
};

struct PageValue::Member {
    std::string key;
    PageValue value;

    friend bool operator==(const Member &, const Member &) = default;
};
