// The answer to a page's HTTP request, whatever the response bytes and the
// page's id: the reply is valid JSON with ok, status and text in that order,
// and the id stays inside its script string (no raw quote, backslash, line
// break, control character or markup character can end it early).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bridge/http_reply.h"

namespace {

bool safeLiteralContent(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\\') {
            if (++i >= text.size()) return false;
            continue;
        }
        if (c < 0x20 || c >= 0x7f || c == '\'' || c == '<' || c == '>' || c == '&' || c == '"') {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 4) return 0;
    const size_t idLength = data[0] % 32;
    if (size < 4 + idLength) return 0;
    HttpOutcome outcome;
    outcome.transportFailed = (data[1] & 1) != 0;
    outcome.bodyIsUtf8 = (data[1] & 2) != 0;
    outcome.status = data[2] * 4 + (data[3] & 3);
    const std::string_view id(reinterpret_cast<const char *>(data + 4), idLength);
    const std::string_view rest(reinterpret_cast<const char *>(data + 4 + idLength), size - 4 - idLength);
    (outcome.transportFailed ? outcome.failure : outcome.bodyStart) = std::string(rest);

    const std::string json = httpReplyJson(makeHttpReply(outcome));
    const nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(json, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object() || parsed.size() != 3) std::abort();
    auto field = parsed.begin();
    if (field.key() != "ok" || !field->is_boolean()) std::abort();
    ++field;
    if (field.key() != "status" || !field->is_number()) std::abort();
    ++field;
    if (field.key() != "text" || !field->is_string()) std::abort();

    const std::string line = httpAnswerLine(id, json);
    const std::string_view head = "window.__onNativeHttp && window.__onNativeHttp('";
    const std::string tail = "', " + json + ");";
    if (line.compare(0, head.size(), head) != 0 || line.size() < head.size() + tail.size() ||
        line.compare(line.size() - tail.size(), tail.size(), tail) != 0) {
        std::abort();
    }
    const std::string_view literal(line.data() + head.size(), line.size() - head.size() - tail.size());
    if (!safeLiteralContent(literal)) std::abort();
    return 0;
}
