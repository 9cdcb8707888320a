/*
 * Holds the process-wide settings, rack slots and rack count, and fills a rack with its three
 * default modules: once for the shared rack, and at construction for each block that owns its own.
 */
#include "engine/dsp_block.h"

DspBlock gDsp;
RackSlots gRackSlots;
std::atomic<int32_t> gRackCount{3};

namespace {

// Both callers (component open, editor creation) run on the main thread.
bool done = false;

void storeSlot(RackSlots &slots, int index, RackKind kind, float amount, bool active) {
    slots[static_cast<size_t>(index)].kind.store(static_cast<int32_t>(kind));
    slots[static_cast<size_t>(index)].amount.store(amount);
    slots[static_cast<size_t>(index)].active.store(active);
}

void storeDefaultRack(RackSlots &slots, std::atomic<int32_t> &count) {
    storeSlot(slots, 0, RackKind::Tune, 0.6f, true);
    storeSlot(slots, 1, RackKind::Comp, 0.65f, true);
    storeSlot(slots, 2, RackKind::Reverb, 0.45f, true);
    count.store(3);
}

}  // namespace

void initDefaultRackOnce() {
    // A later call must leave the rack alone, or it would overwrite edits made since the first.
    if (done) return;
    done = true;
    storeDefaultRack(gRackSlots, gRackCount);
}

LiveBlock processWideBlock() { return {gDsp, gRackSlots, gRackCount}; }

// No once-only guard is needed here: the rack being filled belongs to this new object.
OwnedLiveBlock::OwnedLiveBlock() { storeDefaultRack(rackSlots, rackCount); }
