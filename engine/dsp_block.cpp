#include "engine/dsp_block.h"

DspBlock gDsp;
std::array<RackSlot, kMaxRackSlots> gRackSlots;
std::atomic<int32_t> gRackCount{3};

namespace {

// Both callers (component open, editor creation) run on the main thread.
bool done = false;

void storeSlot(int index, RackKind kind, float amount, bool active) {
    gRackSlots[index].kind.store(static_cast<int32_t>(kind));
    gRackSlots[index].amount.store(amount);
    gRackSlots[index].active.store(active);
}

}  // namespace

void initDefaultRackOnce() {
    if (done) return;
    done = true;
    storeSlot(0, RackKind::Tune, 0.6f, true);
    storeSlot(1, RackKind::Comp, 0.65f, true);
    storeSlot(2, RackKind::Reverb, 0.45f, true);
    gRackCount.store(3);
}
