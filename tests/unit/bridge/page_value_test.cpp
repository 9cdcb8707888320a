// Page values: how JSON text becomes one, how fields are read by the page's
// rule, and how settings read numbers out of whatever the page sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "bridge/numeric_text.h"
#include "bridge/page_value.h"
#include "bridge/page_value_json.h"

namespace {

// Pins down how message text becomes a PageValue and how strictly it is read afterwards.
// parsePageJson gives an empty optional for text it refuses; the typed field readers then accept
// only their own kind, while toNumber and toBoolean also convert between numbers, booleans and
// text. Text converts by the number it begins with, the rule tested on leadingNumber. The tests
// share no state and can run in any order.
TEST(PageJson, KeepsEveryKindAndBooleansApartFromNumbers) {
    const std::optional<PageValue> value =
        parsePageJson(R"({"flag": true, "one": 1, "text": "a", "none": null, "list": [false, 0.5], "inner": {}})");
    ASSERT_TRUE(value.has_value());

    const PageValue expected = PageValue::dictionary({
        {"flag", PageValue::boolean(true)},
        {"one", PageValue::number(1.0)},
        {"text", PageValue::string("a")},
        {"none", PageValue()},
        {"list", PageValue::array({PageValue::boolean(false), PageValue::number(0.5)})},
        {"inner", PageValue::dictionary()},
    });
    // Member order is not part of a script object's meaning, so compare by key.
    for (const PageValue::Member &member : *expected.asDictionary()) {
        const PageValue::Dictionary &parsed = *value->asDictionary();
        const auto found = std::find_if(parsed.begin(), parsed.end(),
                                        [&](const PageValue::Member &m) { return m.key == member.key; });
        // Has to stop the test here, since the next line dereferences found.
        ASSERT_NE(found, parsed.end()) << member.key;
        EXPECT_EQ(found->value, member.value) << member.key;
    }
    // The loop shows only that the expected members are present; equal sizes rule out extra ones.
    EXPECT_EQ(value->asDictionary()->size(), expected.asDictionary()->size());
    EXPECT_FALSE(value->field("flag")->asNumber().has_value());
    EXPECT_FALSE(value->field("one")->asBoolean().has_value());
}

TEST(PageJson, RefusesWhatIsNotJson) {
    // Besides broken syntax, the list has a number too large for a double (1e400), half of a
    // surrogate pair, and a complete value followed by more text.
    for (const char *text : {"", "{", "[1, 2", "{'a': 1}", "{\"a\": 1,}", "nan", "1e400", "\"\\ud800\"", "[1] 2"}) {
        EXPECT_FALSE(parsePageJson(text).has_value()) << text;
    }
}

TEST(PageJson, RefusesNestingBeyondTheLimitAndAcceptsItUpToTheLimit) {
    // nested(3) gives [[[]]], which is valid JSON at every depth above zero, so depth is the only
    // reason to refuse it.
    const auto nested = [](int depth) { return std::string(static_cast<std::size_t>(depth), '[') +
                                               std::string(static_cast<std::size_t>(depth), ']'); };
    EXPECT_TRUE(parsePageJson(nested(kMaxPageValueNesting)).has_value());
    EXPECT_FALSE(parsePageJson(nested(kMaxPageValueNesting + 1)).has_value());
    // Far past the limit, a parser that kept recursing instead of stopping at the limit could
    // exhaust the stack.
    EXPECT_FALSE(parsePageJson(nested(100000)).has_value());
}

TEST(PageJson, ALaterDuplicateKeyWins) {
    const std::optional<PageValue> value = parsePageJson(R"({"a": 1, "a": 2})");
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->asDictionary()->size(), 1u);
    EXPECT_EQ(value->numberField("a"), 2.0);
}

TEST(PageValueField, MissingNullAndOtherKindsCountAsAbsent) {
    const PageValue body = *parsePageJson(R"({"n": 3, "b": false, "s": "x", "z": null})");

    EXPECT_EQ(body.numberField("n"), 3.0);
    EXPECT_EQ(body.booleanField("b"), false);
    EXPECT_EQ(body.stringField("s"), "x");

    EXPECT_EQ(body.field("missing"), nullptr);
    // A null member gives the same null pointer as a missing key, so callers need one check for
    // both.
    EXPECT_EQ(body.field("z"), nullptr);
    EXPECT_FALSE(body.numberField("b").has_value());
    EXPECT_FALSE(body.numberField("s").has_value());
    EXPECT_FALSE(body.booleanField("n").has_value());
    EXPECT_FALSE(body.stringField("n").has_value());
    // field looks only at a dictionary's own members: the array is not searched, though its
    // element has an n.
    EXPECT_EQ(PageValue::array({body}).field("n"), nullptr);
    EXPECT_EQ(PageValue::number(3).field("n"), nullptr);
}

struct LeadingNumberCase {
    const char *text;
    double expected;
};

TEST(LeadingNumber, ReadsTheNumberTheTextBeginsWith) {
    const double inf = std::numeric_limits<double>::infinity();
    // White space and one sign may lead, and reading stops at the first character that cannot
    // continue the number. An exponent counts only if it has digits, so 2e+ gives 2. Hexadecimal
    // is not read: 0x1A stops after its 0. Overflow gives infinity and underflow gives 0, but the
    // range applies to the final value: 0.001e309 is 1e306, although its exponent alone looks too
    // large.
    const LeadingNumberCase cases[] = {
        {"12.5", 12.5},    {" 12.5abc", 12.5}, {"\t\n\r\v\f7", 7.0}, {"-3", -3.0},  {"+4", 4.0},
        {".5", 0.5},       {"5.", 5.0},        {"-.25x", -0.25},    {"1e3", 1000.0}, {"2E-1", 0.2},
        {"1e", 1.0},       {"2e+", 2.0},       {"3e-x", 3.0},       {"4.9", 4.9},   {"007", 7.0},
        {"", 0.0},         {"abc", 0.0},       {"-", 0.0},          {".", 0.0},     {"+.e1", 0.0},
        {"- 1", 0.0},      {"0x1A", 0.0},      {"inf", 0.0},        {"nan", 0.0},   {"1,5", 1.0},
        {"1e999", inf},    {"-1e999", -inf},   {"1e-999", 0.0},     {"0.0000e999", 0.0},
        {"0.001e309", 1e306},
    };
    for (const LeadingNumberCase &c : cases) EXPECT_EQ(leadingNumber(c.text), c.expected) << '"' << c.text << '"';

    // Length alone must not decide the result: 400 nines overflow, a 1 behind 400 zero decimals
    // underflows to 0, yet 400 leading zeros before .5 still give 0.5.
    const std::string manyDigits(400, '9');
    EXPECT_EQ(leadingNumber(manyDigits), inf);
    EXPECT_EQ(leadingNumber("0." + std::string(400, '0') + "1"), 0.0);
    EXPECT_EQ(leadingNumber(std::string(400, '0') + ".5"), 0.5);
}

TEST(PageValueToNumber, ReadsNumbersBooleansAndTextButNothingElse) {
    EXPECT_EQ(PageValue::number(-2.5).toNumber(), -2.5);
    EXPECT_EQ(PageValue::boolean(true).toNumber(), 1.0);
    EXPECT_EQ(PageValue::boolean(false).toNumber(), 0.0);
    EXPECT_EQ(PageValue::string(" 7 semitones").toNumber(), 7.0);
    EXPECT_EQ(PageValue::string("none").toNumber(), 0.0);

    // No number at all is a different result from the 0 that text without a number gives. NaN
    // counts as no number too.
    EXPECT_FALSE(PageValue().toNumber().has_value());
    EXPECT_FALSE(PageValue::array({PageValue::number(1)}).toNumber().has_value());
    EXPECT_FALSE(PageValue::dictionary().toNumber().has_value());
    EXPECT_FALSE(PageValue::number(std::numeric_limits<double>::quiet_NaN()).toNumber().has_value());
}

TEST(PageValueToBoolean, AnyNonZeroNumberIsTrue) {
    // The test is for not equal to zero: 0.5 must not be cut down to 0 first, and negative numbers
    // count as true.
    EXPECT_EQ(PageValue::number(0.5).toBoolean(), true);
    EXPECT_EQ(PageValue::number(-1).toBoolean(), true);
    EXPECT_EQ(PageValue::number(0).toBoolean(), false);
    EXPECT_EQ(PageValue::string("2").toBoolean(), true);
    // Text is read as a number, so a word is false whatever it says.
    EXPECT_EQ(PageValue::string("true").toBoolean(), false);
    EXPECT_FALSE(PageValue().toBoolean().has_value());
    EXPECT_FALSE(PageValue::number(std::nan("")).toBoolean().has_value());
}

}  // namespace
