/*
 * Turns the page's array of slots into ordered atomic stores, and maps between slot names and
 * module kinds. The live overload wraps the block's atomics in a LiveRackWriter and hands it to
 * the overload that reads the body, so the order of stores is set in one place whichever writer
 * receives them. Names are resolved through kKeywordOrder, a sorted view of kModules fixed at
 * compile time; the reverse lookup goes through moduleRow.
 */
#include "bridge/rack_message.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "bridge/numeric_text.h"
#include "engine/dsp_block.h"
#include "engine/modules.h"

RackWriter::~RackWriter() = default;

namespace {

// The kinds' numeric order decides names that hold two keywords: "Vox
// Reverb" is a VOX slot.
constexpr auto kKeywordOrder = [] {
    std::array<const ModuleRow *, kModules.size()> rows{};
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = &kModules[i];
    std::sort(rows.begin(), rows.end(), [](const ModuleRow *a, const ModuleRow *b) { return a->kind < b->kind; });
    return rows;
}();

constexpr float kDefaultAmount = 0.65f;

char upperAscii(char c) noexcept { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Compares in upper case on the fly rather than building an upper-case copy,
// so naming a slot allocates nothing.
bool containsUpperKeyword(std::string_view name, std::string_view keyword) noexcept {
    if (keyword.size() > name.size()) return false;
    // For "AutoTune" and "TUNE", start runs from 0 to 8 - 4 = 4 and the match is found at 4. The
    // keyword is not folded, so it must already be in upper case.
    for (std::size_t start = 0; start + keyword.size() <= name.size(); ++start) {
        std::size_t matched = 0;
        while (matched < keyword.size() && upperAscii(name[start + matched]) == keyword[matched]) ++matched;
        if (matched == keyword.size()) return true;
    }
    return false;
}

class LiveRackWriter final : public RackWriter {
public:
    LiveRackWriter(RackSlots &slots, std::atomic<int32_t> &count) : slots_(slots), count_(count) {}
    // A store without a memory order is sequentially consistent, which keeps these writes in the
    // order applyRackMessage makes them.
    void storeKind(int slot, int32_t kind) override { at(slot).kind.store(kind); }
    void storeAmount(int slot, float amount) override { at(slot).amount.store(amount); }
    void storeActive(int slot, bool active) override { at(slot).active.store(active); }
    void storeCount(int32_t count) override { count_.store(count); }

private:
    RackSlot &at(int slot) { return slots_[static_cast<std::size_t>(slot)]; }
    RackSlots &slots_;
    std::atomic<int32_t> &count_;
};

}  // namespace

int32_t rackKindForName(std::string_view name) noexcept {
    for (const ModuleRow *row : kKeywordOrder) {
        if (containsUpperKeyword(name, row->wireName)) return static_cast<int32_t>(row->kind);
    }
    return static_cast<int32_t>(RackKind::None);
}

std::string_view rackNameForKind(int32_t kind) noexcept {
    const ModuleRow *row = moduleRow(static_cast<RackKind>(kind));
    return row != nullptr ? row->wireName : std::string_view{};
}

void applyRackMessage(const PageValue &body, const LiveBlock &live) {
    LiveRackWriter writer(live.rackSlots, live.rackCount);
    applyRackMessage(body, writer);
}

void applyRackMessage(const PageValue &body, RackWriter &writer) {
    const PageValue::Array *elements = body.asArray();
    if (elements == nullptr) return;
    // Compared as size_t before narrowing, so a huge array cannot overflow the int.
    const int count = elements->size() < static_cast<std::size_t>(kMaxRackSlots)
                          ? static_cast<int>(elements->size())
                          : kMaxRackSlots;

    for (int slot = 0; slot < count; ++slot) {
        const PageValue &element = (*elements)[static_cast<std::size_t>(slot)];
        // In [dictionary, 5, dictionary] slot 1 keeps its old kind, amount and active, while the
        // count is still 3.
        if (!element.isDictionary()) continue;

        // A name that is not text names no module, like an empty one.
        const int32_t kind = rackKindForName(element.stringField("name").value_or(std::string_view{}));

        // A missing amount and one that is no number both end as 0.65; 1.7 is clamped to 1.
        double amount = kDefaultAmount;
        if (const PageValue *value = element.field("amount")) amount = value->toNumber().value_or(kDefaultAmount);
        amount = clampUpperFirst(amount, 0.0, 1.0);

        bool active = true;
        if (const PageValue *value = element.field("active")) active = value->toBoolean().value_or(true);

        writer.storeKind(slot, kind);
        writer.storeAmount(slot, static_cast<float>(amount));
        writer.storeActive(slot, active);
    }
    // After three elements, slots 3 to 7 get kind None but keep their amount and active. Clearing
    // them before the count is stored means that a render still using a larger old count meets
    // empty slots, not stale modules.
    for (int slot = count; slot < kMaxRackSlots; ++slot) writer.storeKind(slot, static_cast<int32_t>(RackKind::None));
    writer.storeCount(count);
}
