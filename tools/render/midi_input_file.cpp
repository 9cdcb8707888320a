// The file is a header chunk ("MThd": format, track count, time division)
// and track chunks ("MTrk"), each a run of events: a variable-length delta
// time in ticks, then a channel message (its status byte left out while it
// repeats: running status), a system exclusive message or a meta event, both
// with a variable-length byte count. Each track is read into (tick, message)
// pairs, the pairs of all tracks are sorted by tick keeping equal ticks in
// file order, and one walk through them turns ticks into seconds: ticks per
// quarter note at the latest tempo (120 BPM until one is set, in any track),
// or, with a time-code division, a fixed number of ticks per second. Every
// read is checked against the end of its chunk, so no input can read past
// the bytes or loop without moving on.
#include "tools/render/midi_input_file.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace {

[[noreturn]] void fail(const std::string &message) { throw MidiInputError(message); }

std::string hexByte(uint8_t value) {
    static const char kDigits[] = "0123456789ABCDEF";
    return std::string("0x") + kDigits[value >> 4] + kDigits[value & 0x0f];
}

std::string tooLargeText() {
    return "larger than " + std::to_string(kLargestMidiInputBytes >> 20) +
           " MiB, far more than any file of notes: not read";
}

// Whether the chunk at `at` (8 bytes of it there) is of `type`.
bool chunkIs(std::span<const uint8_t> bytes, size_t at, const char (&type)[5]) {
    return std::equal(type, type + 4, bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

uint32_t bigEndian(std::span<const uint8_t> bytes, size_t at, int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 8 | bytes[at + static_cast<size_t>(i)];
    return value;
}

// A message of one track at its tick, before the tempo map gives it a time;
// a tempo change when `tempo` is set.
struct TickEvent {
    uint64_t tick = 0;
    uint32_t tempo = 0;  // microseconds per quarter note
    uint8_t status = 0;
    uint8_t data1 = 0;
    uint8_t data2 = 0;
};

constexpr uint32_t kDefaultTempo = 500000;  // 120 BPM

// Reads one track chunk's events, each checked against the chunk's end.
class TrackReader {
public:
    TrackReader(std::span<const uint8_t> bytes, size_t begin, size_t end, int number)
        : bytes_(bytes), at_(begin), end_(end), number_(number) {}

    // The kept messages (of `channel` only, when given) and the tempo
    // changes, appended to `events`; returns the tick of the track's last event.
    uint64_t read(std::optional<int> channel, std::vector<TickEvent> &events) {
        uint64_t tick = 0;
        uint8_t running = 0;
        while (at_ < end_) {
            eventStart_ = at_;
            tick += variableLength();
            const uint8_t first = next();
            if (first == 0xff) {
                running = 0;  // meta events and system exclusive cancel running status
                const uint8_t type = next();
                const uint32_t length = variableLength();
                need(length);
                if (type == 0x2f) return tick;  // end of track
                if (type == 0x51) events.push_back({tick, tempoAt(tick, length), 0, 0, 0});
                at_ += length;
            } else if (first == 0xf0 || first == 0xf7) {
                running = 0;
                const uint32_t length = variableLength();
                need(length);
                at_ += length;
            } else if (first >= 0xf0) {
                fail("track " + std::to_string(number_) + " holds the status byte " + hexByte(first) + " at byte " +
                     std::to_string(eventStart_) + ", which a MIDI file cannot hold");
            } else {
                uint8_t status = first;
                uint8_t data1 = 0;
                if (first < 0x80) {
                    if (running == 0) {
                        fail("track " + std::to_string(number_) + " has a data byte with no status before it at byte " +
                             std::to_string(at_ - 1));
                    }
                    status = running;
                    data1 = first;
                } else {
                    data1 = dataByte();
                }
                running = status;
                const uint8_t type = status & 0xf0;
                const bool oneDataByte = type == 0xc0 || type == 0xd0;  // program change, channel pressure
                const uint8_t data2 = oneDataByte ? 0 : dataByte();
                if (channel && (status & 0x0f) != *channel) continue;
                if (type == 0x90 && data2 == 0) {
                    events.push_back({tick, 0, static_cast<uint8_t>(0x80 | (status & 0x0f)), data1, 0});
                } else if (type == 0x80 || type == 0x90 || type == 0xb0 || type == 0xe0) {
                    events.push_back({tick, 0, status, data1, data2});
                }
            }
        }
        return tick;
    }

private:
    [[noreturn]] void truncated() const {
        fail("truncated: track " + std::to_string(number_) + " ends inside an event at byte " +
             std::to_string(eventStart_));
    }

    uint8_t next() {
        if (at_ >= end_) truncated();
        return bytes_[at_++];
    }

    uint8_t dataByte() {
        const uint8_t value = next();
        if (value >= 0x80) {
            fail("track " + std::to_string(number_) + " has the status byte " + hexByte(value) +
                 " where a data byte belongs, at byte " + std::to_string(at_ - 1));
        }
        return value;
    }

    void need(uint32_t length) const {
        if (length > end_ - at_) truncated();
    }

    // Seven bits a byte, most significant first, the top bit set on all but
    // the last; four bytes at most.
    uint32_t variableLength() {
        const size_t start = at_;
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const uint8_t byte = next();
            value = value << 7 | (byte & 0x7fu);
            if ((byte & 0x80) == 0) return value;
        }
        fail("track " + std::to_string(number_) + " has a variable-length number longer than 4 bytes at byte " +
             std::to_string(start));
    }

    uint32_t tempoAt(uint64_t tick, uint32_t length) const {
        if (length < 3) {
            fail("track " + std::to_string(number_) + " has a tempo of " + std::to_string(length) +
                 " bytes at byte " + std::to_string(eventStart_) + " (a tempo takes 3)");
        }
        const uint32_t tempo = bigEndian(bytes_, at_, 3);
        if (tempo == 0) fail("tempo of 0 at tick " + std::to_string(tick) + " in track " + std::to_string(number_));
        return tempo;
    }

    std::span<const uint8_t> bytes_;
    size_t at_;
    size_t end_;
    int number_;
    size_t eventStart_ = 0;
};

// How ticks become seconds: ticks per quarter note under the tempo map, or a
// fixed rate from a time-code division (frames a second × ticks a frame).
struct Division {
    uint32_t ticksPerQuarter = 0;
    double ticksPerSecond = 0.0;  // time code only
};

Division divisionOf(uint16_t word) {
    Division division;
    if ((word & 0x8000) == 0) {
        if (word == 0) fail("the header gives 0 ticks per quarter note");
        division.ticksPerQuarter = word;
        return division;
    }
    const int framesPerSecond = -static_cast<int8_t>(word >> 8);
    const int ticksPerFrame = word & 0xff;
    double rate = 0.0;
    switch (framesPerSecond) {
        case 24: case 25: case 30: rate = framesPerSecond; break;
        case 29: rate = 30000.0 / 1001.0; break;  // 30 drop-frame
        default:
            fail("the header gives a time code of " + std::to_string(framesPerSecond) +
                 " frames a second (24, 25, 29 or 30 are the ones there are)");
    }
    if (ticksPerFrame == 0) fail("the header gives a time code of 0 ticks a frame");
    division.ticksPerSecond = rate * ticksPerFrame;
    return division;
}

// The tempo map, walked forward in tick order.
class TickClock {
public:
    explicit TickClock(const Division &division)
        : division_(division), secondsPerTick_(secondsPerTickAt(kDefaultTempo)) {}

    double seconds(uint64_t tick) const {
        return lastSeconds_ + static_cast<double>(tick - lastTick_) * secondsPerTick_;
    }

    void setTempo(uint64_t tick, uint32_t tempo) {
        if (division_.ticksPerQuarter == 0) return;  // time code: tempo changes nothing
        lastSeconds_ = seconds(tick);
        lastTick_ = tick;
        secondsPerTick_ = secondsPerTickAt(tempo);
    }

private:
    double secondsPerTickAt(uint32_t tempo) const {
        return division_.ticksPerQuarter == 0 ? 1.0 / division_.ticksPerSecond
                                              : tempo * 1e-6 / division_.ticksPerQuarter;
    }

    Division division_;
    double secondsPerTick_;
    uint64_t lastTick_ = 0;
    double lastSeconds_ = 0.0;
};

// Pairs note ons with note offs per channel and pitch; a note still on at
// `endSeconds` ends there, with a note off added to the messages.
void pairNotes(MidiInput &input, double endSeconds) {
    constexpr int kNoNote = -1;
    std::array<int, size_t{16} * 128> sounding;
    sounding.fill(kNoNote);
    for (const MidiInputMessage &message : input.messages) {
        const uint8_t type = message.status & 0xf0;
        if (type != 0x80 && type != 0x90) continue;
        const uint8_t channel = message.status & 0x0f;
        int &open = sounding[static_cast<size_t>(channel) * 128 + message.data1];
        if (open != kNoNote) {
            input.notes[static_cast<size_t>(open)].end = message.seconds;
            open = kNoNote;
        }
        if (type == 0x90) {
            open = static_cast<int>(input.notes.size());
            input.notes.push_back({message.seconds, message.seconds, channel, message.data1});
        }
    }
    for (size_t key = 0; key < sounding.size(); ++key) {
        if (sounding[key] == kNoNote) continue;
        MidiInputNote &note = input.notes[static_cast<size_t>(sounding[key])];
        note.end = endSeconds;
        input.messages.push_back({endSeconds, static_cast<uint8_t>(0x80 | note.channel), note.note, 0});
    }
}

}  // namespace

MidiInput parseMidiInput(std::span<const uint8_t> bytes, std::optional<int> channel) {
    if (bytes.size() > kLargestMidiInputBytes) {
        fail(tooLargeText());
    }
    if (bytes.size() < 4 || !chunkIs(bytes, 0, "MThd")) fail("not a Standard MIDI File (no MThd header)");
    const uint32_t headerLength = bytes.size() < 8 ? 0 : bigEndian(bytes, 4, 4);
    if (headerLength < 6 || headerLength > bytes.size() - 8) fail("truncated: the MThd header ends early");
    MidiInput input;
    input.format = static_cast<int>(bigEndian(bytes, 8, 2));
    const auto announced = static_cast<int>(bigEndian(bytes, 10, 2));
    const Division division = divisionOf(static_cast<uint16_t>(bigEndian(bytes, 12, 2)));
    if (input.format > 2) {
        fail("format " + std::to_string(input.format) + " is not a Standard MIDI File format (0, 1 or 2)");
    }
    if (announced == 0) fail("the header announces no tracks");

    std::vector<TickEvent> events;
    uint64_t lastTick = 0;
    size_t at = 8 + headerLength;
    while (input.trackCount < announced) {
        if (bytes.size() - at < 8) {
            fail("truncated: the header announces " + std::to_string(announced) + " tracks, the file ends after " +
                 std::to_string(input.trackCount));
        }
        const bool isTrack = chunkIs(bytes, at, "MTrk");
        const uint32_t length = bigEndian(bytes, at + 4, 4);
        const size_t begin = at + 8;
        if (length > bytes.size() - begin) {
            fail("truncated: " + (isTrack ? "track " + std::to_string(input.trackCount + 1) : std::string("a chunk")) +
                 " at byte " + std::to_string(at) + " claims " + std::to_string(length) + " bytes, the file holds " +
                 std::to_string(bytes.size() - begin) + " more");
        }
        at = begin + length;
        if (!isTrack) continue;  // chunks of other kinds are skipped, as the format asks
        ++input.trackCount;
        // Appended in file order, so a stable sort by tick keeps each
        // track's order and, at one tick, the tracks' order.
        lastTick = std::max(lastTick, TrackReader(bytes, begin, at, input.trackCount).read(channel, events));
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const TickEvent &a, const TickEvent &b) { return a.tick < b.tick; });

    TickClock clock(division);
    for (const TickEvent &event : events) {
        if (event.tempo != 0) {
            clock.setTempo(event.tick, event.tempo);
        } else {
            input.messages.push_back({clock.seconds(event.tick), event.status, event.data1, event.data2});
        }
    }
    pairNotes(input, clock.seconds(lastTick));
    return input;
}

MidiInput readMidiInputFile(const std::filesystem::path &path, std::optional<int> channel) {
    const std::string name = path.string();
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error) {
        throw MidiInputError(name + (error == std::errc::no_such_file_or_directory
                                         ? ": no such file"
                                         : ": cannot read it (" + error.message() + ")"));
    }
    if (size > kLargestMidiInputBytes) {
        throw MidiInputError(name + ": " + tooLargeText());
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) throw MidiInputError(name + ": cannot open it");
    std::vector<uint8_t> bytes;
    bytes.reserve(size);
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (file.bad()) throw MidiInputError(name + ": cannot read it");
    try {
        return parseMidiInput(bytes, channel);
    } catch (const MidiInputError &e) {
        throw MidiInputError(name + ": " + e.what());
    }
}
