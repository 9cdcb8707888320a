/*
 * Turns raw channel messages into a list of the keys down and a bend for each channel.
 * heldNotesTake splits a message and hands notes to keyDown or keyUp and controllers to
 * controlChange. These keep the first count entries of keys and channels packed in the order
 * pressed, so the newest key sits at count - 1, where heldNotesNewest and heldNotesBendSemitones
 * look. Entries past count are stale.
 */
#include "engine/held_notes.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint8_t kNoteOff = 0x80;
constexpr uint8_t kNoteOn = 0x90;
constexpr uint8_t kControlChange = 0xb0;
constexpr uint8_t kPitchBend = 0xe0;

constexpr uint8_t kDataEntry = 6;
constexpr uint8_t kDataEntryFine = 38;
constexpr uint8_t kNonRegisteredFine = 98;
constexpr uint8_t kNonRegistered = 99;
constexpr uint8_t kRegisteredFine = 100;
constexpr uint8_t kRegistered = 101;
constexpr uint8_t kAllSoundOff = 120;
constexpr uint8_t kResetControllers = 121;
constexpr uint8_t kAllNotesOff = 123;
constexpr uint8_t kPolyMode = 127;  // 124 … 127 end every note too
constexpr int32_t kNoParameter = 0x3fff;
constexpr int32_t kBendRangeParameter = 0;

// Closes the gap in both arrays alike, keeping the order: 60, 64, 67 without 64 becomes 60, 67. A
// key that is not down changes nothing.
void keyUp(HeldNotes &held, uint8_t key) {
    const auto end = held.keys.begin() + held.count;
    const auto found = std::find(held.keys.begin(), end, key);
    if (found == end) return;
    const auto at = found - held.keys.begin();
    std::copy(found + 1, end, found);
    std::copy(held.channels.begin() + at + 1, held.channels.begin() + held.count, held.channels.begin() + at);
    --held.count;
}

// Lifting the key first keeps each key in the list once, so with keys 0 to 127 the count can't
// pass the arrays' 128 cells. A key pressed again becomes the newest.
void keyDown(HeldNotes &held, uint8_t key, uint8_t channel) {
    keyUp(held, key);
    held.keys[static_cast<size_t>(held.count)] = key;
    held.channels[static_cast<size_t>(held.count)] = channel;
    ++held.count;
}

// Packs the survivors in place; kept never passes i, so no entry is overwritten before it is read.
void channelKeysUp(HeldNotes &held, uint8_t channel) {
    int32_t kept = 0;
    for (int32_t i = 0; i < held.count; ++i) {
        if (held.channels[static_cast<size_t>(i)] == channel) continue;
        held.keys[static_cast<size_t>(kept)] = held.keys[static_cast<size_t>(i)];
        held.channels[static_cast<size_t>(kept)] = held.channels[static_cast<size_t>(i)];
        ++kept;
    }
    held.count = kept;
}

void controlChange(HeldNotes &held, uint8_t channel, uint8_t controller, uint8_t value) {
    int32_t &parameter = held.parameter[channel];
    float &range = held.bendRange[channel];
    switch (controller) {
        // The two halves may come in either order: from 0x3fff, a 0 here gives 0x7f, and a 0 for
        // the fine half then gives parameter 0.
        case kRegistered: parameter = (value << 7) | (parameter & 0x7f); break;
        case kRegisteredFine: parameter = (parameter & 0x3f80) | value; break;
        // Data entry that follows goes to a non-registered parameter, none of ours.
        case kNonRegistered:
        case kNonRegisteredFine: parameter = kNoParameter; break;
        // This drops any cents set earlier, so the fine value must follow it: 12 and then 50 gives
        // 12.5 semitones, the reverse order 12.
        case kDataEntry:
            if (parameter == kBendRangeParameter) range = static_cast<float>(value);
            break;
        case kDataEntryFine:
            // Cents on top of the whole semitones.
            if (parameter == kBendRangeParameter) range = std::floor(range) + static_cast<float>(value) / 100.0f;
            break;
        case kResetControllers:
            held.bend[channel] = 0;
            parameter = kNoParameter;
            break;
        default:
            if (controller == kAllSoundOff || (controller >= kAllNotesOff && controller <= kPolyMode)) {
                channelKeysUp(held, channel);
            }
            break;
    }
}

}  // namespace

void heldNotesTake(HeldNotes &held, uint8_t status, uint8_t data1, uint8_t data2) {
    const auto channel = static_cast<uint8_t>(status & 0x0f);
    const auto kind = static_cast<uint8_t>(status & 0xf0);
    const auto key = static_cast<uint8_t>(data1 & 0x7f);
    const auto value = static_cast<uint8_t>(data2 & 0x7f);
    if (kind == kNoteOn && value > 0) {
        keyDown(held, key, channel);
    } else if (kind == kNoteOn || kind == kNoteOff) {
        keyUp(held, key);
    } else if (kind == kControlChange) {
        controlChange(held, channel, key, value);
    } else if (kind == kPitchBend) {
        // data1 holds the low seven bits: 0 and 64 give 0, 127 and 127 give 8191.
        held.bend[channel] = ((value << 7) | key) - 8192;
    }
}

void heldNotesRelease(HeldNotes &held) {
    held.count = 0;
    held.bend.fill(0);
}

int32_t heldNotesNewest(const HeldNotes &held) {
    return held.count > 0 ? held.keys[static_cast<size_t>(held.count - 1)] : -1;
}

float heldNotesBendSemitones(const HeldNotes &held) {
    if (held.count == 0) return 0.0f;
    const uint8_t channel = held.channels[static_cast<size_t>(held.count - 1)];
    // A bend of 4096 with a range of 2 gives 1 semitone.
    return static_cast<float>(held.bend[channel]) / 8192.0f * held.bendRange[channel];
}

uint32_t heldNotesPitchClasses(const HeldNotes &held) {
    uint32_t classes = 0;
    // Octaves share a bit: 60 and 72 both set bit 0, 64 sets bit 4.
    for (int32_t i = 0; i < held.count; ++i) classes |= 1u << (held.keys[static_cast<size_t>(i)] % 12);
    return classes;
}
