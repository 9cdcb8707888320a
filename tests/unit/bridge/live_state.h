// The settings and rack that page messages write, captured whole so that a
// test can show what a message changed (or that it changed nothing); for the
// process-wide ones, a fixture that puts everything back afterwards. Tests
// that can send their messages to a block of their own need no putting back.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "bridge/page_value.h"
#include "bridge/page_value_json.h"
#include "engine/dsp_block.h"

inline constexpr std::array kIntegerSettings{&DspBlock::rootKey, &DspBlock::meterSimMode};
inline constexpr std::array kBooleanSettings{&DspBlock::scaleMinor, &DspBlock::bypass};
inline constexpr std::array kFloatSettings{
    &DspBlock::retuneMs,     &DspBlock::flexAmt,   &DspBlock::transposeSt,  &DspBlock::satAmt,
    &DspBlock::hpfHz,        &DspBlock::reverbMix, &DspBlock::preDelayMs,   &DspBlock::delayMix,
    &DspBlock::compThreshDb, &DspBlock::compRatio, &DspBlock::compMakeupDb, &DspBlock::halfMix,
    &DspBlock::mixPolish,
};

struct SlotState {
    int32_t kind;
    float amount;
    bool active;
    friend bool operator==(const SlotState &, const SlotState &) = default;
};

struct LiveState {
    std::array<int32_t, kIntegerSettings.size()> integers{};
    std::array<bool, kBooleanSettings.size()> booleans{};
    std::array<float, kFloatSettings.size()> floats{};
    std::array<SlotState, kMaxRackSlots> slots{};
    int32_t count = 0;

    static LiveState capture(const LiveBlock &live = processWideBlock()) {
        LiveState state;
        const DspBlock &dsp = live.dsp;
        for (std::size_t i = 0; i < kIntegerSettings.size(); ++i) state.integers[i] = (dsp.*kIntegerSettings[i]).load();
        for (std::size_t i = 0; i < kBooleanSettings.size(); ++i) state.booleans[i] = (dsp.*kBooleanSettings[i]).load();
        for (std::size_t i = 0; i < kFloatSettings.size(); ++i) state.floats[i] = (dsp.*kFloatSettings[i]).load();
        for (int i = 0; i < kMaxRackSlots; ++i) {
            const RackSlot &slot = live.rackSlots[i];
            state.slots[i] = {slot.kind.load(), slot.amount.load(), slot.active.load()};
        }
        state.count = live.rackCount.load();
        return state;
    }

    void restore() const {
        for (std::size_t i = 0; i < kIntegerSettings.size(); ++i) (gDsp.*kIntegerSettings[i]).store(integers[i]);
        for (std::size_t i = 0; i < kBooleanSettings.size(); ++i) (gDsp.*kBooleanSettings[i]).store(booleans[i]);
        for (std::size_t i = 0; i < kFloatSettings.size(); ++i) (gDsp.*kFloatSettings[i]).store(floats[i]);
        for (int i = 0; i < kMaxRackSlots; ++i) {
            gRackSlots[i].kind.store(slots[i].kind);
            gRackSlots[i].amount.store(slots[i].amount);
            gRackSlots[i].active.store(slots[i].active);
        }
        gRackCount.store(count);
    }

    friend bool operator==(const LiveState &, const LiveState &) = default;
};

class PageMessageTest : public ::testing::Test {
protected:
    // Page values written as the page's JSON, which reads like the message.
    static PageValue json(const std::string &text) {
        std::optional<PageValue> value = parsePageJson(text);
        if (!value) {
            ADD_FAILURE() << "not JSON: " << text;
            return PageValue();
        }
        return std::move(*value);
    }
};

// Every test starts from, and leaves behind, the live state the process had.
class LiveStateTest : public PageMessageTest {
protected:
    void SetUp() override { before_ = LiveState::capture(); }
    void TearDown() override { before_.restore(); }

    const LiveState &stateBefore() const { return before_; }

private:
    LiveState before_;
};
