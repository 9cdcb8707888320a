/*
 * Turns the live rack into JSON text and back. Saving loads each slot's values one at a time from
 * the live block, and reading parses the whole text first, so the rack is touched only once the
 * text has proved to be an array.
 */
#include "formats/lv2/plugin/rack_text.h"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>
#include <optional>

#include "bridge/page_value_json.h"
#include "bridge/rack_message.h"
#include "engine/dsp_block.h"

namespace {

// The double whose shortest decimal form is the float's own (0.6, not
// 0.6000000238418579), so the text reads as people wrote it.
double asWritten(float value) {
    char digits[32];
    const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, value);
    double result = value;
    std::from_chars(digits, written.ptr, result);
    return result;
}

}  // namespace

std::string rackText(const LiveBlock &live) {
    nlohmann::json slots = nlohmann::json::array();
    // Bounds the slot index whatever count is stored: a negative count is taken as 0 and gives
    // "[]", a larger one stops at kMaxRackSlots.
    const int32_t count = std::clamp(live.rackCount.load(), 0, kMaxRackSlots);
    for (int32_t s = 0; s < count; ++s) {
        const RackSlot &slot = live.rackSlots[static_cast<size_t>(s)];
        slots.push_back({{"name", std::string(rackNameForKind(slot.kind.load()))},
                         {"amount", asWritten(slot.amount.load())},
                         {"active", slot.active.load()}});
    }
    return slots.dump();
}

bool applyRackText(std::string_view text, const LiveBlock &live) {
    const std::optional<PageValue> body = parsePageJson(text);
    if (!body || !body->isArray()) return false;
    applyRackMessage(*body, live);
    return true;
}
