// The rack message: which module a slot name selects, what each slot stores,
// and the order of the stores that the render may read between.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/rack_message.h"
#include "tests/unit/bridge/live_state.h"

namespace {

// The messages go to a rack of the test's own.
class RackMessage : public PageMessageTest {
protected:
    // Goes through the view of the test's own block, so the process-wide rack is left out of it.
    void apply(const PageValue &body) { applyRackMessage(body, instance.view()); }

    // Must stay declared before slots and count: they are references into it, and members are
    // initialised in the order of declaration.
    OwnedLiveBlock instance;
    RackSlots &slots = instance.rackSlots;
    std::atomic<int32_t> &count = instance.rackCount;
};

struct KindCase {
    const char *name;
    RackKind kind;
};

TEST(RackKindForName, TheFirstKeywordInTheFixedOrderWinsInAnyLetterCase) {
    // A keyword counts wherever it stands unbroken in the name: "Compressor" holds comp and
    // "Remix" holds mix, while "Vo x", "Half Time" and "Mi" hold none and give None. Names with
    // several keywords, such as "Comp Meter Mix", still give a single kind.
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

// A saved rack stores each slot's name and is read back through the same
// keyword search: every kind must have a name, and that name must select it
// again, not a kind whose keyword it happens to contain first.
TEST(RackNameForKind, EveryKindHasANameThatSelectsItAgain) {
    // Walks the kinds by number, so it relies on Vox being the first and Mix the last with no gaps
    // between. A kind added after Mix is covered only if this bound moves with it.
    for (int32_t kind = static_cast<int32_t>(RackKind::Vox); kind <= static_cast<int32_t>(RackKind::Mix); ++kind) {
        const std::string_view name = rackNameForKind(kind);
        EXPECT_FALSE(name.empty()) << "kind " << kind;
        EXPECT_EQ(rackKindForName(name), kind) << name;
    }
    // None, the number just past Mix and a negative number have no name; the lookup has to answer
    // them with empty text.
    for (const int32_t none : {static_cast<int32_t>(RackKind::None), static_cast<int32_t>(RackKind::Mix) + 1, -1}) {
        EXPECT_TRUE(rackNameForKind(none).empty()) << "kind " << none;
    }
}

TEST_F(RackMessage, OneNamedSlotTakesTheDefaultsAndClearsTheRest) {
    // Every slot starts out occupied, so a kind of 0 afterwards can only come from the message
    // clearing it.
    for (int i = 0; i < kMaxRackSlots; ++i) slots[i].kind = static_cast<int32_t>(RackKind::Mix);
    // Slot 0 gets values other than the defaults, so the defaults must really be stored over them.
    // Slot 5 gets values that have to survive, because the message does not reach that far.
    slots[0].amount = 0.1f;
    slots[0].active = false;
    slots[5].amount = 0.3f;
    slots[5].active = false;

    apply(json(R"([{"name": "Auto Tune"}])"));

    EXPECT_EQ(slots[0].kind.load(), static_cast<int32_t>(RackKind::Tune));
    EXPECT_EQ(slots[0].amount.load(), 0.65f);
    EXPECT_TRUE(slots[0].active.load());
    for (int i = 1; i < kMaxRackSlots; ++i) EXPECT_EQ(slots[i].kind.load(), 0) << "slot " << i;
    // Clearing a slot beyond the count touches its kind only.
    EXPECT_EQ(slots[5].amount.load(), 0.3f);
    EXPECT_FALSE(slots[5].active.load());
    EXPECT_EQ(count.load(), 1);
}

struct AmountCase {
    const char *json;
    float stored;
};

TEST_F(RackMessage, AmountsAreClampedAndOddValuesTakeTheDefault) {
    // Numbers are limited to 0 to 1, so 1.7 gives 1 and -0.2 gives 0. Quoted numbers are read as
    // numbers and true as 1, while null, arrays and dictionaries give 0.65. As null follows a
    // stored 1.0, it also shows that the default is written and the old amount not kept.
    const AmountCase cases[] = {
        {"0.3", 0.3f},   {"1.7", 1.0f},    {"-0.2", 0.0f},  {"1", 1.0f},      {"0", 0.0f},
        {"\"0.4\"", 0.4f}, {"true", 1.0f}, {"null", 0.65f}, {"[0.2]", 0.65f}, {"{}", 0.65f},
    };
    for (const AmountCase &c : cases) {
        apply(json(std::string(R"([{"name": "Comp", "amount": )") + c.json + "}]"));
        EXPECT_EQ(slots[0].amount.load(), c.stored) << c.json;
    }
}

TEST_F(RackMessage, ActiveDefaultsToTrueAndReadsNumbersAsFlags) {
    const std::pair<const char *, bool> cases[] = {
        {"false", false}, {"true", true}, {"0", false}, {"2", true}, {"null", true}, {"[]", true},
    };
    for (const auto &[value, active] : cases) {
        // Starting from the opposite value means each case has to store something to pass.
        slots[0].active = !active;
        apply(json(std::string(R"([{"name": "Comp", "active": )") + value + "}]"));
        EXPECT_EQ(slots[0].active.load(), active) << value;
    }
}

TEST_F(RackMessage, ANameThatIsNotTextSelectsNoModule) {
    // A number, an array and a missing name are treated alike: the kind is 0, yet each element
    // still takes up a slot and is counted.
    apply(json(R"([{"name": 5}, {"name": ["Tune"]}, {}])"));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(slots[i].kind.load(), 0) << "slot " << i;
    EXPECT_EQ(count.load(), 3);
}

TEST_F(RackMessage, AnElementThatIsNoDictionaryLeavesItsSlotButCounts) {
    // These values match neither the defaults nor a cleared slot, so either kind of write to slot
    // 1 would show.
    slots[1].kind = static_cast<int32_t>(RackKind::Reverb);
    slots[1].amount = 0.45f;
    slots[1].active = false;

    apply(json(R"([{"name": "Tune"}, 42, {"name": "Mix"}])"));

    EXPECT_EQ(LiveState::capture(instance.view()).slots[1], (SlotState{static_cast<int32_t>(RackKind::Reverb), 0.45f, false}));
    EXPECT_EQ(slots[0].kind.load(), static_cast<int32_t>(RackKind::Tune));
    // Slots follow the position in the array: the element after 42 goes to slot 2 and does not
    // move up into slot 1.
    EXPECT_EQ(slots[2].kind.load(), static_cast<int32_t>(RackKind::Mix));
    EXPECT_EQ(count.load(), 3);
}

TEST_F(RackMessage, OnlyTheFirstEightElementsAreUsed) {
    // The names follow the numbering of the kinds, so slot i must hold kind i + 1. The ninth and
    // tenth elements would be kinds 9 and 10 and must not appear.
    apply(json(R"([{"name": "Vox"}, {"name": "Reverb"}, {"name": "Halftime"}, {"name": "Tune"},
                              {"name": "Saturacja"}, {"name": "Chop"}, {"name": "Melody"}, {"name": "Guitarra"},
                              {"name": "Comp"}, {"name": "Meter"}])"));
    for (int i = 0; i < kMaxRackSlots; ++i) EXPECT_EQ(slots[i].kind.load(), i + 1) << "slot " << i;
    // The count is limited with the slots: ten elements were sent, but a count of 10 would make a
    // reader run past the last slot.
    EXPECT_EQ(count.load(), 8);
}

TEST_F(RackMessage, AnEmptyArrayClearsEveryKindAndTheCount) {
    for (int i = 0; i < kMaxRackSlots; ++i) slots[i].kind = static_cast<int32_t>(RackKind::Comp);

    apply(json("[]"));

    for (int i = 0; i < kMaxRackSlots; ++i) EXPECT_EQ(slots[i].kind.load(), 0) << "slot " << i;
    EXPECT_EQ(count.load(), 0);
}

TEST_F(RackMessage, BodiesOtherThanArraysChangeNothing) {
    const LiveState before = LiveState::capture(instance.view());
    // A lone dictionary is not taken as a rack of one slot, even though it would be valid as an
    // element of an array.
    for (const char *body : {R"({"name": "Tune"})", "\"Tune\"", "3", "null"}) {
        apply(json(body));
        EXPECT_EQ(LiveState::capture(instance.view()), before) << body;
    }
}

// Records the stores in the order they are made.
class RecordingRackWriter final : public RackWriter {
public:
    // One text per store, such as "kind[0]=4", so the whole sequence can be compared at once,
    // order included.
    std::vector<std::string> stores;

    void storeKind(int slot, int32_t kind) override { record("kind", slot, std::to_string(kind)); }
    // std::to_string writes a float with six decimals, which is why 0.5 is expected as "0.500000".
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
    // The 7 in the middle is there to leave a gap: slot 1 gets no store at all, though it adds to
    // the count of 3.
    applyRackMessage(*parsePageJson(R"([{"name": "Tune", "amount": 0.5, "active": false}, 7, {"name": "Comp"}])"),
                     writer);

    // Slots 0 and 2 get kind, amount and active; slots 3 to 7, beyond the message, get only a kind
    // of 0. Slot 2 shows the defaults, 0.65 and true, being stored explicitly.
    const std::vector<std::string> expected = {
        "kind[0]=4",  "amount[0]=0.500000", "active[0]=false", "kind[2]=9", "amount[2]=0.650000",
        "active[2]=true", "kind[3]=0", "kind[4]=0", "kind[5]=0", "kind[6]=0",
        "kind[7]=0",  "count=3",
    };
    EXPECT_EQ(writer.stores, expected);
}

TEST_F(RackMessage, AnInstancesRackTakesTheMessageAlone) {
    // Called without a view, capture reads the process-wide state, which is compared again at the
    // end to show that the message stayed in the instance.
    const LiveState processWide = LiveState::capture();
    apply(json(R"([{"name": "Halftime", "amount": 0.2}])"));
    EXPECT_EQ(count.load(), 1);
    EXPECT_EQ(slots[0].kind.load(), static_cast<int32_t>(RackKind::Halftime));
    EXPECT_EQ(slots[0].amount.load(), 0.2f);
    EXPECT_EQ(slots[1].kind.load(), 0);
    EXPECT_EQ(LiveState::capture(), processWide);
}

}  // namespace
