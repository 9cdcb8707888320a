/*
 * Turns the outcome of a page's request into the one line of script that hands it back to the
 * page. An outcome becomes a reply cut to a length limit, the reply becomes JSON, and the JSON is
 * placed as an object expression beside the quoted request id. The id is read from the request
 * body beforehand and must be escaped, since the page chose it. A URL that cannot be used skips
 * the reply and JSON steps and gets a fixed object. The functions share no mutable state.
 */
#include "bridge/http_reply.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

#include "bridge/utf8_text.h"

namespace {

constexpr std::string_view kJsonFailure = R"({"ok":false,"status":0,"text":"JSON err"})";

void appendUnitEscape(std::string &out, std::uint32_t unit) {
    constexpr char kHex[] = "0123456789ABCDEF";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(unit >> shift) & 0xF]);
}

// The code point that starts at `at` and its length in bytes, or nothing when
// the bytes there are not one well-formed UTF-8 sequence.
std::optional<std::pair<std::uint32_t, std::size_t>> codePointAt(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // A stray continuation byte (0x80 to 0xBF) counts as a two-byte lead here; the validity check
    // below then rejects it. The bounds test must come first, as substr would silently shorten a
    // truncated sequence.
    std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (at + length > text.size() || !isValidUtf8(text.substr(at, length))) return std::nullopt;
    std::uint32_t point = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    for (std::size_t i = 1; i < length; ++i) point = (point << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    return std::pair{point, length};
}

std::string decimalText(double number) {
    char buffer[64];
    // Whole numbers in the range where doubles are exact read as integers,
    // the way the page wrote them.
    if (std::nearbyint(number) == number && std::fabs(number) < 9007199254740992.0) {
        // The range test above also keeps this cast within long long. 3.0 gives "3", and negative
        // zero gives "0".
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(number));
        return std::string(buffer, result.ptr);
    }
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    return std::string(buffer, result.ptr);
}

}  // namespace

HttpReply makeHttpReply(const HttpOutcome &outcome) {
    HttpReply reply;
    if (outcome.transportFailed) {
        // Text that is not UTF-8 goes on uncut; dump() then throws on it and the page receives
        // kJsonFailure.
        reply.text = isValidUtf8(outcome.failure)
                         ? std::string(cutToUtf16Units(outcome.failure, kHttpReplyTextUnits))
                         : outcome.failure;
        return reply;
    }
    reply.status = outcome.status;
    reply.ok = outcome.status >= 200 && outcome.status < 300;
    if (outcome.bodyIsUtf8) reply.text = std::string(cutToUtf16Units(outcome.bodyStart, kHttpReplyTextUnits));
    return reply;
}

std::string httpReplyJson(const HttpReply &reply) {
    try {
        std::string json = R"({"ok":)";
        json += reply.ok ? "true" : "false";
        json += R"(,"status":)";
        json += std::to_string(reply.status);
        json += R"(,"text":)";
        json += nlohmann::json(reply.text).dump();
        json += '}';
        return json;
    } catch (const nlohmann::json::exception &) {
        return std::string(kJsonFailure);
    }
}

std::string httpRequestId(const PageValue &body) {
    if (const std::optional<std::string_view> text = body.stringField("id")) return std::string(*text);
    if (const std::optional<double> number = body.numberField("id")) {
        // NaN and infinities fall through to the empty id, as does a body with neither a string
        // nor a number.
        if (std::isfinite(*number)) return decimalText(*number);
    }
    return {};
}

std::string scriptStringLiteralContent(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (c == '\\' || c == '\'') {
            out.push_back('\\');
            out.push_back(c);
            ++at;
            continue;
        }
        if (c >= 0x20 && c < 0x7F && c != '<' && c != '>' && c != '&' && c != '"') {
            out.push_back(c);
            ++at;
            continue;
        }
        const auto point = codePointAt(text, at);
        if (!point) {
            // Only one byte is skipped, so decoding resumes at the next possible lead byte.
            appendUnitEscape(out, 0xFFFD);
            ++at;
            continue;
        }
        if (point->first >= 0x10000) {
            const std::uint32_t offset = point->first - 0x10000;
            appendUnitEscape(out, 0xD800 + (offset >> 10));
            appendUnitEscape(out, 0xDC00 + (offset & 0x3FF));
        } else {
            appendUnitEscape(out, point->first);
        }
        at += point->second;
    }
    return out;
}

std::string httpAnswerLine(std::string_view id, std::string_view replyJson) {
    std::string line = "window.__onNativeHttp && window.__onNativeHttp('";
    line += scriptStringLiteralContent(id);
    line += "', ";
    // Inserted unescaped as script, so it must already be complete JSON.
    line += replyJson;
    line += ");";
    return line;
}

std::string httpInvalidUrlLine(std::string_view id) {
    std::string line = "window.__onNativeHttp && window.__onNativeHttp('";
    line += scriptStringLiteralContent(id);
    line += "', {ok:false,status:0,text:'Invalid URL'});";
    return line;
}
