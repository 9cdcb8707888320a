// The "dspRack" message: the page's layout of the effect rack into the live
// rack, which the render walks slot by slot.
#pragma once

#include <cstdint>
#include <string_view>

#include "bridge/page_value.h"

// Where the rack message stores. The order of the stores is part of the
// contract with the render, which may read between any two of them.
class RackWriter {
public:
    virtual ~RackWriter();
    virtual void storeKind(int slot, int32_t kind) = 0;
    virtual void storeAmount(int slot, float amount) = 0;
    virtual void storeActive(int slot, bool active) = 0;
    virtual void storeCount(int32_t count) = 0;
};

struct LiveBlock;

// Lays out a live block's rack from an array body: the first eight elements
// fill slots in order, each slot's kind, amount and active stored in that
// order; a non-dictionary element leaves its slot as it was but still
// counts; the kinds of the slots beyond are cleared; the count is stored
// last. Other bodies change nothing. Main thread only.
void applyRackMessage(const PageValue &body, const LiveBlock &live);
void applyRackMessage(const PageValue &body, RackWriter &writer);

// The module kind a slot name asks for: the first wire name of the module
// table, in the kinds' numeric order, that the name contains in any letter
// case; 0 when none.
int32_t rackKindForName(std::string_view name) noexcept;

// The name that selects a kind: its wire name ("TUNE" for 4); empty for 0
// and for numbers that are no kind.
std::string_view rackNameForKind(int32_t kind) noexcept;
