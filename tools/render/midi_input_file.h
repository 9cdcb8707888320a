// A Standard MIDI File read for the tuner: the channel messages that steer it
// (note off, note on, control change, pitch bend) in seconds from the start,
// every track merged into one time line through the file's tempo map, and
// its notes paired for a summary. Everything else in the file is skipped.
// Any bytes give either that or a MidiInputError saying what is wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

struct MidiInputMessage {
    double seconds = 0.0;
    uint8_t status = 0;  // 0x80, 0x90, 0xB0 or 0xE0, with the channel 0…15 in the low nibble
    uint8_t data1 = 0;
    uint8_t data2 = 0;
};

struct MidiInputNote {
    double start = 0.0;  // seconds
    double end = 0.0;
    uint8_t channel = 0;  // 0…15
    uint8_t note = 0;
};

struct MidiInput {
    // In time order; at one time, tracks in file order, each in its own order.
    // A note on with velocity 0 is a note off (data2 0), and every note still
    // on when the file ends gets a note off at the file's last event.
    std::vector<MidiInputMessage> messages;
    std::vector<MidiInputNote> notes;  // by start
    int format = 0;
    int trackCount = 0;
};

// Bad input, in words a musician understands ("not a Standard MIDI File (no
// MThd header)", "truncated: track 2 ends inside an event at byte 81").
class MidiInputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Files of notes are a few kilobytes; anything past this is not one.
inline constexpr size_t kLargestMidiInputBytes = size_t{16} << 20;

// `channel` 0…15 keeps that channel's messages only; empty keeps all.
MidiInput parseMidiInput(std::span<const uint8_t> bytes, std::optional<int> channel);

// The same from a file; errors begin with its name.
MidiInput readMidiInputFile(const std::filesystem::path &path, std::optional<int> channel);
