// The keys a MIDI source holds: the newest decides and letting it go returns
// to the one held before; velocity 0 lets go; bends follow the newest key's
// channel with the range registered parameter 0 sets; the messages that end
// every note end them on their channel.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/held_notes.h"

namespace {

// Each test writes a stream of three-byte MIDI messages with the small builders, and after() feeds
// it in order to a fresh HeldNotes, which is then asked for its newest key, its bend in semitones
// or its pitch classes. No state passes between cases, so the order within a list decides the
// answer. The capacity and release tests keep one HeldNotes and go on feeding it, to see what
// survives from step to step.
struct Message {
    uint8_t status, data1, data2;
};

// The upper half of the status byte is the kind of message and the lower half the channel, so
// channel must stay within 0 to 15: on(60, 3) gives 0x93, 60, 100.
constexpr Message on(uint8_t key, uint8_t channel = 0) { return {static_cast<uint8_t>(0x90 | channel), key, 100}; }
constexpr Message off(uint8_t key, uint8_t channel = 0) { return {static_cast<uint8_t>(0x80 | channel), key, 64}; }
constexpr Message cc(uint8_t controller, uint8_t value, uint8_t channel = 0) {
    return {static_cast<uint8_t>(0xb0 | channel), controller, value};
}
// A 14-bit bend value, 8192 in the middle.
constexpr Message bend(int value, uint8_t channel = 0) {
    // The low seven bits go first: 12288 becomes 0 and 96, since 96 × 128 = 12288.
    return {static_cast<uint8_t>(0xe0 | channel), static_cast<uint8_t>(value & 0x7f), static_cast<uint8_t>(value >> 7)};
}

HeldNotes after(const std::vector<Message> &messages) {
    HeldNotes held;
    for (const Message &m : messages) heldNotesTake(held, m.status, m.data1, m.data2);
    return held;
}

TEST(HeldNotes, TheNewestKeyDecides) {
    struct Case {
        std::string name;
        std::vector<Message> messages;
        int32_t newest;
    };
    // A newest of -1 means no key is held. The raw triples are messages the builders cannot make,
    // such as a velocity of 0 or a data byte with its top bit set: 0x80 | 60 is 188, and masking
    // gives 60 again.
    const std::vector<Case> cases = {
        {"nothing held", {}, -1},
        {"one key", {on(60)}, 60},
        {"the last pressed wins", {on(60), on(64)}, 64},
        {"letting it go returns to the one before", {on(60), on(64), on(67), off(67)}, 64},
        {"letting an older one go keeps the newest", {on(60), on(64), off(60)}, 64},
        {"velocity 0 is a note off", {on(60), on(64), {0x90, 64, 0}}, 60},
        {"pressed again, a key is the newest", {on(60), on(64), on(60)}, 60},
        {"a key is one key on any channel", {on(60, 0), on(64, 3), off(64, 5)}, 60},
        {"a note off of a key not held changes nothing", {on(60), off(61)}, 60},
        {"all keys up", {on(60), on(64), off(64), off(60)}, -1},
        {"all notes off ends its channel's notes", {on(60, 1), on(64, 0), cc(123, 0, 0)}, 60},
        {"all sound off", {on(60), on(64), cc(120, 0)}, -1},
        {"mode messages end notes too", {on(60), cc(126, 1)}, -1},
        {"other controllers, aftertouch and programs change nothing",
         {on(60), cc(64, 127), {0xa0, 60, 10}, {0xc0, 5, 0}, {0xd0, 20, 0}}, 60},
        {"data bytes are masked to seven bits", {{0x90, 0x80 | 60, 100}}, 60},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(heldNotesNewest(after(c.messages)), c.newest);
    }
}

TEST(HeldNotes, AllHundredTwentyEightKeysFitAndLeaveInAnyOrder) {
    HeldNotes held;
    // Velocity 1 is the smallest that still presses a key.
    for (int key = 0; key < 128; ++key) heldNotesTake(held, 0x90, static_cast<uint8_t>(key), 1);
    EXPECT_EQ(held.count, 128);
    EXPECT_EQ(heldNotesNewest(held), 127);
    // Odd keys leave newest first, from 127 down to 1, so the even ones remain and 126 is the
    // newest.
    for (int key = 127; key >= 1; key -= 2) heldNotesTake(held, 0x80, static_cast<uint8_t>(key), 0);
    EXPECT_EQ(heldNotesNewest(held), 126);
    // Even keys leave oldest first, so this removes from the other end of the order until nothing
    // is held.
    for (int key = 0; key < 128; key += 2) heldNotesTake(held, 0x80, static_cast<uint8_t>(key), 0);
    EXPECT_EQ(heldNotesNewest(held), -1);
}

TEST(HeldNotes, BendFollowsTheNewestKeysChannelAndItsRange) {
    struct Case {
        std::string name;
        std::vector<Message> messages;
        float semitones;
    };
    // The expected value is (bend − 8192) / 8192 times the range, which is two semitones until
    // set: 12288 gives 4096 / 8192 × 2 = 1. Controllers 101 and 100 select the parameter, then 6
    // sets whole semitones and 38 cents, so 1 and 50 give 1.5.
    const std::vector<Case> cases = {
        {"no key, no bend", {bend(16383)}, 0.0f},
        {"the middle is no bend", {on(60), bend(8192)}, 0.0f},
        {"full up is two semitones", {on(60), bend(16383)}, 2.0f * 8191.0f / 8192.0f},
        {"full down is two semitones down", {on(60), bend(0)}, -2.0f},
        {"a bend before the note counts", {bend(12288), on(60)}, 1.0f},
        {"another channel's bend does not", {on(60, 0), bend(0, 1)}, 0.0f},
        {"the newest key's channel", {bend(0, 1), on(60, 0), on(62, 1)}, -2.0f},
        {"registered parameter 0 sets the range",
         {cc(101, 0), cc(100, 0), cc(6, 12), on(60), bend(0)}, -12.0f},
        {"with cents", {cc(101, 0), cc(100, 0), cc(6, 1), cc(38, 50), on(60), bend(0)}, -1.5f},
        {"data entry for another parameter", {cc(101, 0), cc(100, 1), cc(6, 12), on(60), bend(0)}, -2.0f},
        {"a non-registered parameter takes data entry away",
         {cc(101, 0), cc(100, 0), cc(99, 0), cc(6, 12), on(60), bend(0)}, -2.0f},
        {"the range is per channel", {cc(101, 0, 1), cc(100, 0, 1), cc(6, 7, 1), on(60, 0), bend(0, 0)}, -2.0f},
        {"reset all controllers centres the bend", {on(60), bend(0), cc(121, 0)}, 0.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(heldNotesBendSemitones(after(c.messages)), c.semitones);
    }
}

TEST(HeldNotes, ReleaseLetsEveryKeyGoAndCentresBendsButKeepsRanges) {
    // Both channels are bent fully down, and channel 0 has a range of five semitones.
    HeldNotes held = after({cc(101, 0), cc(100, 0), cc(6, 5), on(60), on(64, 2), bend(0), bend(0, 2)});
    heldNotesRelease(held);
    EXPECT_EQ(heldNotesNewest(held), -1);
    // Pressing a key again makes the bend readable: it is 0 although channel 0 was last bent fully
    // down.
    heldNotesTake(held, 0x90, 60, 100);
    EXPECT_EQ(heldNotesBendSemitones(held), 0.0f);
    // A new full bend down shows that the range of five outlived the release.
    heldNotesTake(held, 0xe0, 0, 0);
    EXPECT_FLOAT_EQ(heldNotesBendSemitones(held), -5.0f);
}

TEST(HeldNotes, PitchClassesOfEveryKeyHeld) {
    EXPECT_EQ(heldNotesPitchClasses(after({})), 0u);
    // The bit is the key modulo 12: 60, 64 and 67 set bits 0, 4 and 7.
    EXPECT_EQ(heldNotesPitchClasses(after({on(60), on(64), on(67)})), (1u << 0) | (1u << 4) | (1u << 7));
    // 48 and 72 share bit 0, and the released 71 leaves no bit 11 behind.
    EXPECT_EQ(heldNotesPitchClasses(after({on(48), on(72), on(71), off(71)})), 1u << 0);
}

}  // namespace
