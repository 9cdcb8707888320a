// The rack message: which module a slot name selects, what each slot stores,
// and the order of the stores that the render may read between.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "bridge/rack_message.h"
#include "tests/unit/bridge/live_state.h"

namespace {

using RackMessage = LiveStateTest;

struct KindCase {
    const char *name;
    RackKind kind;
};

TEST(RackKindForName, TheFirstKeywordInTheFixedOrderWinsInAnyLetterCase) {
    const KindCase cases[] = {
        {"Auto Tune", RackKind::Tune},       {"Vox Reverb", RackKind::Vox},     {"Compressor", RackKind::Comp},
        {"Remix", RackKind::Mix},            {"Meter", RackKind::Meter},        {"reverb", RackKind::Reverb},
        {"HalfTime", RackKind::Halftime},    {"saturacja", RackKind::Saturacja}, {"Chop Shop", RackKind::Chop},
        {"Melody", RackKind::Melody},        {"GUITARRA", RackKind::Guitarra},  {"Tune Comp", RackKind::Tune},
        {"Reverb Tune", RackKind::Reverb},   {"Comp Meter Mix", RackKind::Comp}, {"Meter Mix", RackKind::Meter},
        {"", RackKind::None},                {"Delay", RackKind::None},         {"Vo x", RackKind::None},
        {"Half Time", RackKind::None},       {"Mi", RackKind::None},
    };
    for (const KindCase &c : cases) {
        EXPECT_EQ(rackKindForName(c.name), static_cast<int32_t>(c.kind)) << '"' << c.name << '"';
    }
}

TEST_F(RackMessage, OneNamedSlotTakesTheDefaultsAndClearsTheRest) {
    for (int i = 0; i < kMaxRackSlots; ++i) gRackSlots[i].kind = static_cast<int32_t>(RackKind::Mix);
    gRackSlots[0].amount = 0.1f;
    gRackSlots[0].active = false;
    gRackSlots[5].amount = 0.3f;
    gRackSlots[5].active = false;

    applyRackMessage(json(R"([{"name": "Auto Tune"}])"));

    EXPECT_EQ(gRackSlots[0].kind.load(), static_cast<int32_t>(RackKind::Tune));
    EXPECT_EQ(gRackSlots[0].amount.load(), 0.65f);
    EXPECT_TRUE(gRackSlots[0].active.load());
    for (int i = 1; i < kMaxRackSlots; ++i) EXPECT_EQ(gRackSlots[i].kind.load(), 0) << "slot " << i;
    // Clearing a slot beyond the count touches its kind only.
    EXPECT_EQ(gRackSlots[5].amount.load(), 0.3f);
    EXPECT_FALSE(gRackSlots[5].active.load());
    EXPECT_EQ(gRackCount.load(), 1);
}

struct AmountCase {
    const char *json;
    float stored;
};

TEST_F(RackMessage, AmountsAreClampedAndOddValuesTakeTheDefault) {
    const AmountCase cases[] = {
        {"0.3", 0.3f},   {"1.7", 1.0f},    {"-0.2", 0.0f},  {"1", 1.0f},      {"0", 0.0f},
        {"\"0.4\"", 0.4f}, {"true", 1.0f}, {"null", 0.65f}, {"[0.2]", 0.65f}, {"{}", 0.65f},
    };
    for (const AmountCase &c : cases) {
        applyRackMessage(json(std::string(R"([{"name": "Comp", "amount": )") + c.json + "}]"));
        EXPECT_EQ(gRackSlots[0].amount.load(), c.stored) << c.json;
    }
}

TEST_F(RackMessage, ActiveDefaultsToTrueAndReadsNumbersAsFlags) {
    const std::pair<const char *, bool> cases[] = {
        {"false", false}, {"true", true}, {"0", false}, {"2", true}, {"null", true}, {"[]", true},
    };
    for (const auto &[value, active] : cases) {
        gRackSlots[0].active = !active;
        applyRackMessage(json(std::string(R"([{"name": "Comp", "active": )") + value + "}]"));
        EXPECT_EQ(gRackSlots[0].active.load(), active) << value;
    }
}

TEST_F(RackMessage, ANameThatIsNotTextSelectsNoModule) {
    applyRackMessage(json(R"([{"name": 5}, {"name": ["Tune"]}, {}])"));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(gRackSlots[i].kind.load(), 0) << "slot " << i;
    EXPECT_EQ(gRackCount.load(), 3);
}

TEST_F(RackMessage, AnElementThatIsNoDictionaryLeavesItsSlotButCounts) {
    gRackSlots[1].kind = static_cast<int32_t>(RackKind::Reverb);
    gRackSlots[1].amount = 0.45f;
    gRackSlots[1].active = false;

    applyRackMessage(json(R"([{"name": "Tune"}, 42, {"name": "Mix"}])"));

    EXPECT_EQ(LiveState::capture().slots[1], (SlotState{static_cast<int32_t>(RackKind::Reverb), 0.45f, false}));
    EXPECT_EQ(gRackSlots[0].kind.load(), static_cast<int32_t>(RackKind::Tune));
    EXPECT_EQ(gRackSlots[2].kind.load(), static_cast<int32_t>(RackKind::Mix));
    EXPECT_EQ(gRackCount.load(), 3);
}

TEST_F(RackMessage, OnlyTheFirstEightElementsAreUsed) {
    applyRackMessage(json(R"([{"name": "Vox"}, {"name": "Reverb"}, {"name": "Halftime"}, {"name": "Tune"},
                              {"name": "Saturacja"}, {"name": "Chop"}, {"name": "Melody"}, {"name": "Guitarra"},
                              {"name": "Comp"}, {"name": "Meter"}])"));
    for (int i = 0; i < kMaxRackSlots; ++i) EXPECT_EQ(gRackSlots[i].kind.load(), i + 1) << "slot " << i;
    EXPECT_EQ(gRackCount.load(), 8);
}

TEST_F(RackMessage, AnEmptyArrayClearsEveryKindAndTheCount) {
    for (int i = 0; i < kMaxRackSlots; ++i) gRackSlots[i].kind = static_cast<int32_t>(RackKind::Comp);

    applyRackMessage(json("[]"));

    for (int i = 0; i < kMaxRackSlots; ++i) EXPECT_EQ(gRackSlots[i].kind.load(), 0) << "slot " << i;
    EXPECT_EQ(gRackCount.load(), 0);
}

TEST_F(RackMessage, BodiesOtherThanArraysChangeNothing) {
    for (const char *body : {R"({"name": "Tune"})", "\"Tune\"", "3", "null"}) {
        applyRackMessage(json(body));
        EXPECT_EQ(LiveState::capture(), stateBefore()) << body;
    }
}

// Records the stores in the order they are made.
class RecordingRackWriter final : public RackWriter {
public:
    std::vector<std::string> stores;

    void storeKind(int slot, int32_t kind) override { record("kind", slot, std::to_string(kind)); }
    void storeAmount(int slot, float amount) override { record("amount", slot, std::to_string(amount)); }
    void storeActive(int slot, bool active) override { record("active", slot, active ? "true" : "false"); }
    void storeCount(int32_t count) override { stores.push_back("count=" + std::to_string(count)); }

private:
    void record(const char *field, int slot, const std::string &value) {
        stores.push_back(std::string(field) + "[" + std::to_string(slot) + "]=" + value);
    }
};

TEST(RackMessageOrder, SlotsFieldByFieldThenClearedKindsThenTheCountLast) {
    // The render reads the count once per call and the slots afresh for every
    // sample; storing the count last means a reader never counts a slot of
    // this message before that slot has been written.
    RecordingRackWriter writer;
    applyRackMessage(*parsePageJson(R"([{"name": "Tune", "amount": 0.5, "active": false}, 7, {"name": "Comp"}])"),
                     writer);

    const std::vector<std::string> expected = {
        "kind[0]=4",  "amount[0]=0.500000", "active[0]=false", "kind[2]=9", "amount[2]=0.650000",
        "active[2]=true", "kind[3]=0", "kind[4]=0", "kind[5]=0", "kind[6]=0",
        "kind[7]=0",  "count=3",
    };
    EXPECT_EQ(writer.stores, expected);
}

TEST_F(RackMessage, AnInstancesRackTakesTheMessageAlone) {
    OwnedLiveBlock instance;
    const int32_t countBefore = gRackCount.load();
    const int32_t firstBefore = gRackSlots[0].kind.load();
    applyRackMessage(json(R"([{"name": "Halftime", "amount": 0.2}])"), instance.view());
    EXPECT_EQ(instance.rackCount.load(), 1);
    EXPECT_EQ(instance.rackSlots[0].kind.load(), static_cast<int32_t>(RackKind::Halftime));
    EXPECT_EQ(instance.rackSlots[0].amount.load(), 0.2f);
    EXPECT_EQ(instance.rackSlots[1].kind.load(), 0);
    EXPECT_EQ(gRackCount.load(), countBefore);
    EXPECT_EQ(gRackSlots[0].kind.load(), firstBefore);
}

}  // namespace
