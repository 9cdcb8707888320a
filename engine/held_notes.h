// The notes a MIDI source holds, for the pitch tracker to aim at: which keys
// are down, in the order they went down (the newest decides), and each
// channel's pitch bend and bend range. Fed one channel message at a time by
// the processor, at the frame the message belongs to; the tracker reads it at
// its next analysis. Any channel counts, and a key is one key whichever
// channel pressed or releases it.
//
// Real-time: fixed-size arrays, nothing allocated.
#pragma once

#include <array>
#include <cstdint>

inline constexpr int32_t kMidiChannels = 16;
// The bend range a channel starts with and returns to, in semitones.
inline constexpr float kDefaultBendRange = 2.0f;

struct HeldNotes {
    // The keys down, oldest first, and the channel that pressed each.
    std::array<uint8_t, 128> keys{};
    std::array<uint8_t, 128> channels{};
    int32_t count = 0;

    // Per channel: the pitch bend (−8192 … 8191, 0 in the middle), its range
    // in semitones (set through registered parameter 0), and the registered
    // parameter data entry writes to (0x3fff: none).
    std::array<int32_t, kMidiChannels> bend{};
    std::array<float, kMidiChannels> bendRange = [] {
        std::array<float, kMidiChannels> ranges{};
        ranges.fill(kDefaultBendRange);
        return ranges;
    }();
    std::array<int32_t, kMidiChannels> parameter = [] {
        std::array<int32_t, kMidiChannels> none{};
        none.fill(0x3fff);
        return none;
    }();
};

// Takes one channel message: note on (velocity 0 is a note off), note off,
// pitch bend, and the controllers that select registered parameter 0, enter
// its value, reset the controllers or end every note (All Sound Off, All
// Notes Off and the mode messages that imply it). Anything else changes
// nothing.
void heldNotesTake(HeldNotes &held, uint8_t status, uint8_t data1, uint8_t data2);

// Every key up and every bend back to the middle, as when the host stops or
// the instance is switched off; bend ranges stay as set.
void heldNotesRelease(HeldNotes &held);

// The newest key down, or −1 with none.
int32_t heldNotesNewest(const HeldNotes &held);

// The pitch bend of the newest key's channel, in semitones; 0 with no key.
float heldNotesBendSemitones(const HeldNotes &held);

// The pitch classes of the keys down, bit c for class c (C = bit 0).
uint32_t heldNotesPitchClasses(const HeldNotes &held);
