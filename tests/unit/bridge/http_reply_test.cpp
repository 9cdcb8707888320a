// The reply a page's HTTP callback receives: its fields, its JSON text, the
// cut to 4000 UTF-16 code units, and the callback line around it, which no
// request id can break out of.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "bridge/http_reply.h"
#include "bridge/page_value_json.h"
#include "bridge/utf8_text.h"

namespace {

// The UTF-8 flag is set by the caller and not worked out from the body, so a test can pair any
// bytes with either value. transportFailed keeps its default; tests of a failed transfer set it
// themselves.
HttpOutcome response(long status, std::string body, bool utf8 = true) {
    HttpOutcome outcome;
    outcome.status = status;
    outcome.bodyStart = std::move(body);
    outcome.bodyIsUtf8 = utf8;
    return outcome;
}

// The count is of pieces, not bytes: repeat(euro, 4001) is 12003 bytes but 4001 UTF-16 units.
std::string repeat(std::string_view piece, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += piece;
    return text;
}

TEST(HttpReply, OkOnlyForStatusesFrom200Through299) {
    // 199/200 and 299/300 sit on both sides of the two edges, so an off-by-one in either
    // comparison fails here.
    const std::pair<long, bool> cases[] = {{100, false}, {199, false}, {200, true}, {204, true},
                                           {299, true},  {300, false}, {404, false}, {500, false}};
    for (const auto &[status, ok] : cases) {
        const HttpReply reply = makeHttpReply(response(status, "body"));
        EXPECT_EQ(reply.ok, ok) << status;
        EXPECT_EQ(reply.status, status);
        EXPECT_EQ(reply.text, "body");
    }
}

TEST(HttpReply, TransportFailureHasStatusZeroAndTheFailureAsText) {
    // Starting from a 200 with a body shows that the failure wins over both: neither the status
    // nor the partial text may reach the reply.
    HttpOutcome outcome = response(200, "partial");
    outcome.transportFailed = true;
    outcome.failure = "Couldn't connect to server";
    const HttpReply reply = makeHttpReply(outcome);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.status, 0);
    EXPECT_EQ(reply.text, "Couldn't connect to server");
}

TEST(HttpReply, BodyThatIsNotUtf8GivesEmptyText) {
    // The bytes are plain ASCII, so only the flag can empty the text. The status still decides ok,
    // which stays true.
    const HttpReply reply = makeHttpReply(response(200, "looks fine so far", /*utf8=*/false));
    EXPECT_TRUE(reply.ok);
    EXPECT_EQ(reply.text, "");
}

struct CutCase {
    const char *what;
    std::string body;
    std::string text;
};

TEST(HttpReply, TextIsCutTo4000Utf16UnitsWithoutSplittingAPair) {
    const std::string emoji = "\xF0\x9F\x8E\xB5";  // U+1F3B5, a surrogate pair in UTF-16
    const std::string euro = "\xE2\x82\xAC";       // U+20AC, three bytes and one unit
    // A pair counts as two units. 3998 + 2 is exactly 4000, so the emoji stays and only the "z"
    // goes; 3999 + 2 would keep half a pair, so the whole emoji goes and 3999 units remain. 2001
    // pairs are 4002 units, of which 2000 pairs fit.
    const CutCase cases[] = {
        {"5000 ASCII", repeat("x", 5000), repeat("x", 4000)},
        {"exactly 4000", repeat("y", 4000), repeat("y", 4000)},
        {"short", "short", "short"},
        {"pair ending at 4000", repeat("x", 3998) + emoji + "z", repeat("x", 3998) + emoji},
        {"pair across the cut", repeat("x", 3999) + emoji, repeat("x", 3999)},
        {"three-byte units", repeat(euro, 4001), repeat(euro, 4000)},
        {"pairs only", repeat(emoji, 2001), repeat(emoji, 2000)},
    };
    for (const CutCase &c : cases) {
        const HttpReply reply = makeHttpReply(response(200, c.body));
        EXPECT_EQ(reply.text, c.text) << c.what;
        // Not an equality, because short bodies and a pair across the cut end below the limit.
        EXPECT_LE(utf16Length(reply.text), kHttpReplyTextUnits) << c.what;
    }
}

TEST(HttpReply, KeptBodyStartHoldsEveryThreeByteUnitTheCutCanKeep) {
    const std::string euro = "\xE2\x82\xAC";
    const std::string body = repeat(euro, 5000);
    const HttpReply whole = makeHttpReply(response(200, body));
    // Three bytes for one unit is the dearest case, as a four-byte character counts as two units.
    // The text needs 4000 * 3 = 12000 bytes, so a smaller kHttpReplyBodyBytesKept would make this
    // reply shorter than the whole body's.
    const HttpReply kept = makeHttpReply(response(200, body.substr(0, kHttpReplyBodyBytesKept)));
    EXPECT_EQ(kept.text, whole.text);
    EXPECT_EQ(utf16Length(kept.text), kHttpReplyTextUnits);
}

TEST(HttpReply, JsonIsCompactInTheOrderOkStatusText) {
    EXPECT_EQ(httpReplyJson({true, 200, "hi"}), R"({"ok":true,"status":200,"text":"hi"})");
    EXPECT_EQ(httpReplyJson({false, 0, ""}), R"({"ok":false,"status":0,"text":""})");
    EXPECT_EQ(httpReplyJson({false, 404, "a \"q\"\\\n\t\x01/</script>"}),
              R"({"ok":false,"status":404,"text":"a \"q\"\\\n\t\u0001/</script>"})");
    EXPECT_EQ(httpReplyJson({true, 200, "\xC3\xA9"}), "{\"ok\":true,\"status\":200,\"text\":\"\xC3\xA9\"}");
}

TEST(HttpReply, TextThatCannotBeJsonGivesTheFixedFailureObject) {
    HttpOutcome outcome;
    outcome.transportFailed = true;
    // 0xFF occurs nowhere in UTF-8, so this text has no JSON form. The expected object still has
    // all three fields, so a callback can read it like any other reply.
    outcome.failure = "bad \xFF byte";
    EXPECT_EQ(httpReplyJson(makeHttpReply(outcome)), R"({"ok":false,"status":0,"text":"JSON err"})");
}

TEST(HttpReply, IdIsTheTextOrTheDecimalFormOfANumber) {
    // Whole numbers get no decimal point, and 1e21 takes the form JavaScript prints. A boolean,
    // array, null or missing id gives the same empty text as an empty id.
    const std::pair<const char *, const char *> cases[] = {
        {R"({"id": "req-1"})", "req-1"}, {R"({"id": 7})", "7"},       {R"({"id": -3})", "-3"},
        {R"({"id": 2.5})", "2.5"},       {R"({"id": 0.1})", "0.1"},   {R"({"id": 1e21})", "1e+21"},
        {R"({"id": true})", ""},         {R"({"id": [7]})", ""},      {R"({"id": null})", ""},
        {R"({})", ""},                   {R"({"id": ""})", ""},
    };
    for (const auto &[json, id] : cases) EXPECT_EQ(httpRequestId(parsePageJson(json).value()), id) << json;
}

TEST(HttpReply, CallbackLinesFollowThePageContract) {
    // The "&&" makes the line do nothing on a page that has not defined the callback.
    EXPECT_EQ(httpAnswerLine("7", R"({"ok":true,"status":200,"text":"x"})"),
              R"(window.__onNativeHttp && window.__onNativeHttp('7', {"ok":true,"status":200,"text":"x"});)");
    // Here the second argument is a script object with bare keys and single quotes, not JSON, so
    // the line is compared as exact text.
    EXPECT_EQ(httpInvalidUrlLine("abc"),
              "window.__onNativeHttp && window.__onNativeHttp('abc', {ok:false,status:0,text:'Invalid URL'});");
}

// Reads back a literal written by scriptStringLiteralContent the way a script
// engine reads the text between the quotes; fails the test on anything a
// script engine would read differently (an unescaped quote or line break).
std::string readLiteral(std::string_view literal) {
    std::u16string units;
    for (std::size_t i = 0; i < literal.size(); ++i) {
        const char c = literal[i];
        // Holds for signed and unsigned char alike: a byte from 0x80 up is either negative or
        // above 0x7F. DEL (0x7F) must be escaped too.
        EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "raw byte " << static_cast<int>(static_cast<unsigned char>(c));
        EXPECT_NE(c, '\'') << "unescaped quote at " << i;
        // With no raw "<" in the literal, an id cannot spell a closing script tag.
        EXPECT_NE(c, '<');
        if (c != '\\') {
            units.push_back(static_cast<char16_t>(c));
            continue;
        }
        EXPECT_LT(i + 1, literal.size());
        const char next = literal[++i];
        if (next == 'u') {
            // i stands on the "u" here; adding 4 puts it on the last hex digit, and the loop's own
            // ++i then moves past the escape.
            units.push_back(static_cast<char16_t>(std::stoul(std::string(literal.substr(i + 1, 4)), nullptr, 16)));
            i += 4;
        } else {
            EXPECT_TRUE(next == '\\' || next == '\'') << next;
            units.push_back(static_cast<char16_t>(next));
        }
    }
    std::string utf8;
    for (std::size_t i = 0; i < units.size(); ++i) {
        std::uint32_t point = units[i];
        if (point >= 0xD800 && point < 0xDC00 && i + 1 < units.size()) {
            // For example D83C DFB5 gives 0x10000 + (0x3C << 10) + 0x3B5 = 0x1F3B5. The ++i
            // consumes the second unit.
            point = 0x10000 + ((point - 0xD800) << 10) + (units[++i] - 0xDC00);
        }
        if (point < 0x80) {
            utf8.push_back(static_cast<char>(point));
        } else if (point < 0x800) {
            // Shifts bind tighter than "|": U+00E9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
            utf8.push_back(static_cast<char>(0xC0 | point >> 6));
            utf8.push_back(static_cast<char>(0x80 | (point & 0x3F)));
        } else if (point < 0x10000) {
            utf8.push_back(static_cast<char>(0xE0 | point >> 12));
            utf8.push_back(static_cast<char>(0x80 | (point >> 6 & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | (point & 0x3F)));
        } else {
            utf8.push_back(static_cast<char>(0xF0 | point >> 18));
            utf8.push_back(static_cast<char>(0x80 | (point >> 12 & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | (point >> 6 & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | (point & 0x3F)));
        }
    }
    return utf8;
}

TEST(HttpReply, HostileIdsStayInsideTheCallbacksString) {
    // The separator id is split into two literals because a hex escape would swallow the "a" that
    // follows. The id with a NUL gives its length, 8, or it would end after "nul".
    const std::string hostile[] = {
        "plain-id_7",
        "it's",
        "x'); alert(1); ('",
        "back\\slash\\",
        "\\'",
        "</script><script>alert(1)</script>",
        "line\nbreak\rreturn",
        "sep\xE2\x80\xA8" "ara\xE2\x80\xA9tors",
        "\"double\" & <angle>",
        std::string("nul\0byte", 8),
        "tab\tdel\x7F",
        "caf\xC3\xA9 \xF0\x9F\x8E\xB5",
    };
    const std::string json = R"({"ok":true,"status":200,"text":""})";
    for (const std::string &id : hostile) {
        for (const std::string &line : {httpAnswerLine(id, json), httpInvalidUrlLine(id)}) {
            const std::string prefix = "window.__onNativeHttp && window.__onNativeHttp('";
            ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
            // Finds the quote that closes the string as a script engine would: a backslash skips
            // the character after it, so an escaped quote does not end the scan.
            std::size_t end = prefix.size();
            while (end < line.size() && line[end] != '\'') end += line[end] == '\\' ? 2 : 1;
            // A string that never closes leaves end at or past the line's length, and the substr
            // calls below need it inside.
            ASSERT_LT(end, line.size()) << line;
            EXPECT_EQ(readLiteral(std::string_view(line).substr(prefix.size(), end - prefix.size())), id) << line;
            const std::string rest = line.substr(end);
            // What follows the closing quote must be exactly one of the two known endings, so no
            // part of the id can have spilled into the code.
            EXPECT_TRUE(rest == "', " + json + ");" || rest == "', {ok:false,status:0,text:'Invalid URL'});") << line;
        }
    }
}

TEST(HttpReply, BytesOfAnIdThatAreNotUtf8BecomeReplacementCharacters) {
    // One replacement for each bad byte, including a lead byte cut off by the end of the text. The
    // literal is split because "b" is a hex digit.
    EXPECT_EQ(scriptStringLiteralContent("a\xFF" "b\xC3"), "a\\uFFFDb\\uFFFD");
    // These bytes would encode the lone surrogate U+D800, which UTF-8 forbids, so each of the
    // three is replaced.
    EXPECT_EQ(scriptStringLiteralContent("\xED\xA0\x80"), "\\uFFFD\\uFFFD\\uFFFD");
}

}  // namespace
