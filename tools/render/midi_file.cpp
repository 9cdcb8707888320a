/*
 * Turns note events into timed notes and serialises them as the bytes of a MIDI file. NoteTrack
 * gathers notes in frames, one sounding at a time, and needs a finish after the last take, or a
 * note still sounding keeps its end at its onset. bendsAlongNotes walks those notes beside the
 * pitch readings, so both lists must be in time order. standardMidiFile converts frames to ticks
 * and collects each track as TimedBytes, which trackBody sorts and delta-codes before chunk adds
 * type and length.
 */
#include "tools/render/midi_file.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

void NoteTrack::take(const OrvelinVarovNoteEvent *events, size_t count, int64_t callStart) {
    for (size_t i = 0; i < count; ++i) {
        const OrvelinVarovNoteEvent &event = events[i];
        // With callStart 1024, frame 100 and lateness 200 the event lands at 924; one that would
        // fall before the input starts is moved to 0.
        const int64_t at = std::max<int64_t>(callStart + event.frame - event.lateness, 0);
        if (event.velocity > 0) {
            // The previous note must end before the push, because finish changes notes.back().
            finish(at);
            notes.push_back({event.note, event.velocity, at, at});
            sounding = true;
        } else if (sounding && notes.back().note == event.note) {
            // Lateness can differ between events, so a note-off may compute to before its onset;
            // the note then has length zero, not a negative one.
            notes.back().end = std::max(at, notes.back().onset);
            sounding = false;
        }
    }
}

void NoteTrack::finish(int64_t endFrame) {
    if (!sounding) return;
    notes.back().end = std::max(endFrame, notes.back().onset);
    sounding = false;
}

std::vector<MidiBend> bendsAlongNotes(const std::vector<MidiNote> &notes, const std::vector<SungPitch> &sung) {
    constexpr double kUnitsPerSemitone = static_cast<double>(kBendCentre) / kBendRangeSemitones;
    std::vector<MidiBend> bends;
    auto reading = sung.begin();
    for (const MidiNote &note : notes) {
        while (reading != sung.end() && reading->frame < note.onset) ++reading;
        // Each note starts from the centre, so a first reading within 40 units of it sends
        // nothing.
        int32_t last = kBendCentre;
        for (; reading != sung.end() && reading->frame < note.end; ++reading) {
            if (reading->midi <= 0.0f) continue;
            // A semitone is 8192 / 2 = 4096 units: a reading of 60.25 on note 60 gives 1024, hence
            // the value 9216. Two semitones up would be 16384, which the clamp holds to 16383.
            const double units = std::round((static_cast<double>(reading->midi) - note.note) * kUnitsPerSemitone);
            const auto value = static_cast<int32_t>(std::clamp(kBendCentre + units, 0.0, 16383.0));
            if (std::abs(value - last) < kBendStepUnits) continue;
            bends.push_back({reading->frame, value});
            last = value;
        }
        if (last != kBendCentre) bends.push_back({note.end, kBendCentre});
    }
    return bends;
}

namespace {

void bigEndian(std::string &out, uint32_t value, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) out.push_back(static_cast<char>(value >> shift & 0xff));
}

// Seven bits a byte, highest group first: 480 becomes 0x83 0x60. The do-while makes 0 one byte,
// and 32 bits need at most five groups.
void variableLength(std::string &out, uint32_t value) {
    char groups[5];
    int count = 0;
    do {
        groups[count++] = static_cast<char>(value & 0x7f);
        value >>= 7;
    } while (value > 0);
    while (count > 1) out.push_back(static_cast<char>(groups[--count] | 0x80));
    out.push_back(groups[0]);
}

void chunk(std::string &out, const char *type, const std::string &body) {
    out.append(type, 4);
    bigEndian(out, static_cast<uint32_t>(body.size()), 4);
    out += body;
}

struct TimedBytes {
    uint32_t tick;
    int order;  // at one tick: note-offs before note-ons
    std::string bytes;
};

std::string trackBody(std::vector<TimedBytes> events) {
    // Stability matters: entries with equal tick and order, such as the controller sequence of the
    // bend track, keep the order they were added in.
    std::stable_sort(events.begin(), events.end(), [](const TimedBytes &a, const TimedBytes &b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    std::string body;
    uint32_t last = 0;
    for (const TimedBytes &event : events) {
        variableLength(body, event.tick - last);
        last = event.tick;
        body += event.bytes;
    }
    // Delta 0 and the end-of-track event; the explicit length is needed because the literal begins
    // with a zero byte.
    body += std::string("\x00\xff\x2f\x00", 4);
    return body;
}

std::string meta(uint8_t type, const std::string &data) {
    std::string bytes{'\xff', static_cast<char>(type)};
    variableLength(bytes, static_cast<uint32_t>(data.size()));
    return bytes + data;
}

}  // namespace

std::string standardMidiFile(const std::vector<MidiNote> &notes, double sampleRate,
                             const MidiFileTiming &timing, const std::vector<MidiBend> *bends) {
    const double ticksPerFrame = timing.beatsPerMinute / 60.0 * timing.ticksPerQuarter / sampleRate;
    const auto tickOf = [&](int64_t frame) {
        // Rounded from the absolute frame, so errors don't add up. At 48000 Hz, 120 BPM and 480
        // ticks, frame 24000 is tick 480.
        return static_cast<uint32_t>(std::llround(static_cast<double>(std::max<int64_t>(frame, 0)) * ticksPerFrame));
    };

    std::string tempo;
    bigEndian(tempo, static_cast<uint32_t>(std::lround(60e6 / timing.beatsPerMinute)), 3);
    const std::string conductor =
        trackBody({{0, 0, meta(0x03, "Orvelin Varov")}, {0, 0, meta(0x51, tempo)},
                   {0, 0, meta(0x58, std::string("\x04\x02\x18\x08", 4))}});

    std::vector<TimedBytes> events{{0, 0, meta(0x03, "Tuned notes")}};
    for (const MidiNote &note : notes) {
        const auto key = static_cast<char>(std::clamp(note.note, 0, 127));
        // Velocity stays at 1 or more because a note-on with velocity 0 means note-off.
        const auto velocity = static_cast<char>(std::clamp(note.velocity, 1, 127));
        uint32_t on = tickOf(note.onset);
        // Note-offs sort first at a shared tick, so a note shorter than a tick would be switched
        // off before it starts; it gets one tick.
        uint32_t off = std::max(tickOf(note.end), on + 1);
        events.push_back({on, 1, std::string{'\x90', key, velocity}});
        events.push_back({off, 0, std::string{'\x80', key, '\x00'}});
    }

    std::string file;
    std::string header;
    bigEndian(header, 1, 2);
    bigEndian(header, bends != nullptr ? 3 : 2, 2);
    bigEndian(header, static_cast<uint32_t>(timing.ticksPerQuarter), 2);
    chunk(file, "MThd", header);
    chunk(file, "MTrk", conductor);
    chunk(file, "MTrk", trackBody(std::move(events)));
    // The pointer decides, not the contents: an empty list still yields a third track with the
    // range.
    if (bends != nullptr) {
        // RPN 0 (pitch-bend sensitivity) = the range in semitones, then the
        // null RPN so later data entry changes nothing.
        std::vector<TimedBytes> bendEvents{{0, 0, meta(0x03, "Sung pitch")}};
        const char range[][2] = {{101, 0}, {100, 0}, {6, kBendRangeSemitones}, {38, 0}, {101, 127}, {100, 127}};
        for (const auto &[controller, value] : range) bendEvents.push_back({0, 0, std::string{'\xb0', controller, value}});
        for (const MidiBend &bend : *bends) {
            // Low seven bits first: 9216 is sent as 0, 72.
            bendEvents.push_back({tickOf(bend.frame), 1,
                                  std::string{'\xe0', static_cast<char>(bend.value & 0x7f),
                                              static_cast<char>(bend.value >> 7 & 0x7f)}});
        }
        chunk(file, "MTrk", trackBody(std::move(bendEvents)));
    }
    return file;
}
