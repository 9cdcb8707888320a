// Reading a Standard MIDI File for --target-midi: small files built byte by
// byte, read into the messages that steer the tuner and the notes they
// make; and every kind of damage refused with a message that says where.
#include "tools/render/midi_input_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// `more` must be a different vector from `out`, because inserting a vector's own range into itself
// is undefined.
void append(Bytes &out, const Bytes &more) { out.insert(out.end(), more.begin(), more.end()); }

// Pushes the highest of `count` bytes first, so 480 in two bytes becomes 0x01 0xe0. `shift` is
// signed so that the loop can end below zero, and `count` must stay within 4, the width of
// `value`.
void bigEndian(Bytes &out, uint32_t value, int count) {
    for (int shift = 8 * (count - 1); shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// A header chunk and one track chunk per body, lengths filled in; the
// bodies are delta times and events as they stand in the file.
Bytes midiFile(int format, uint16_t division, const std::vector<Bytes> &tracks) {
    // With its fixed length of 6 the header fills bytes 0 to 13. The first track chunk therefore
    // starts at byte 14 and its body at byte 22, and the byte positions expected in the error
    // messages below are counted from there.
    Bytes file{'M', 'T', 'h', 'd', 0, 0, 0, 6};
    bigEndian(file, static_cast<uint32_t>(format), 2);
    // The announced count is the number of bodies given, so a file whose header promises more
    // tracks than it holds has to be built by hand.
    bigEndian(file, static_cast<uint32_t>(tracks.size()), 2);
    bigEndian(file, division, 2);
    for (const Bytes &body : tracks) {
        append(file, {'M', 'T', 'r', 'k'});
        // The length is the body's true size; a test that needs a wrong one overwrites it
        // afterwards.
        bigEndian(file, static_cast<uint32_t>(body.size()), 4);
        append(file, body);
    }
    return file;
}

// A delta time of 0, then the end-of-track meta event with no data.
const Bytes kEndOfTrack{0x00, 0xff, 0x2f, 0x00};

// Takes its own copy of the body to extend. Cases about a missing or late end event pass their
// bytes to midiFile without it.
Bytes withEnd(Bytes body) {
    append(body, kEndOfTrack);
    return body;
}

// One expected message: the time from the file's start, then the status with the channel in its
// low four bits, so 0x93 is a note on for channel 3.
struct Message {
    double seconds;
    int status, data1, data2;
};

// One expected note, from its note on to whatever ends it, in seconds; `channel` counts from 0.
struct Note {
    double start, end;
    int channel, note;
};

// The size check leaves this function before the loop could index past the shorter list. It does
// not stop the caller, which goes on to the notes and the next case.
void expectMessages(const MidiInput &input, const std::vector<Message> &expected, const char *what) {
    ASSERT_EQ(input.messages.size(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i) {
        const MidiInputMessage &got = input.messages[i];
        // Seconds are computed from ticks, and a value such as 96/960 has no exact binary form,
        // hence the tolerance.
        EXPECT_NEAR(got.seconds, expected[i].seconds, 1e-9) << what << ", message " << i;
        EXPECT_EQ(got.status, expected[i].status) << what << ", message " << i;
        EXPECT_EQ(got.data1, expected[i].data1) << what << ", message " << i;
        EXPECT_EQ(got.data2, expected[i].data2) << what << ", message " << i;
    }
}

void expectNotes(const MidiInput &input, const std::vector<Note> &expected, const char *what) {
    ASSERT_EQ(input.notes.size(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i) {
        const MidiInputNote &got = input.notes[i];
        EXPECT_NEAR(got.start, expected[i].start, 1e-9) << what << ", note " << i;
        EXPECT_NEAR(got.end, expected[i].end, 1e-9) << what << ", note " << i;
        EXPECT_EQ(got.channel, expected[i].channel) << what << ", note " << i;
        EXPECT_EQ(got.note, expected[i].note) << what << ", note " << i;
    }
}

// 480 ticks a quarter note: at the default 120 BPM a tick is 1/960 s.
constexpr uint16_t kQuarter = 480;

// Each case parses one file built in memory and compares both results, the messages and the notes
// paired from them. Delta times carry seven bits a byte: 0x83 0x60 is 3 * 128 + 96 = 480 ticks,
// half a second at the default tempo, and a lone 0x60 is 96 ticks, a tenth.
TEST(MidiInputFile, ReadsTheMessagesThatSteerTheTunerInSecondsAndPairsTheirNotes) {
    struct Case {
        const char *what;
        Bytes file;
        // Counted from 0; left empty, messages of all channels are kept.
        std::optional<int> channel;
        std::vector<Message> messages;
        std::vector<Note> notes;
    };
    // Two cases need their arithmetic. In the tempo map, 0x0f4240 is 1,000,000 microseconds a
    // quarter, so the note on at tick 480 falls at 1 s; 0x03d090 is 250,000, so the next 480 ticks
    // last 0.25 s. In the time code, 0xe7 is -25 as a signed byte and 0x28 is 40, which makes 1000
    // ticks a second, and 0x83 0x74 is 500 ticks, or 0.5 s.
    const Case cases[] = {
        {"one note at 120 BPM", midiFile(0, kQuarter, {withEnd({0x00, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 64})}),
         {}, {{0.0, 0x90, 60, 100}, {0.5, 0x80, 60, 64}}, {{0.0, 0.5, 0, 60}}},
        {"running status, velocity 0 as a note off",
         midiFile(0, kQuarter, {withEnd({0x00, 0x91, 60, 90, 0x00, 64, 80, 0x83, 0x60, 60, 0, 0x00, 64, 0})}), {},
         {{0.0, 0x91, 60, 90}, {0.0, 0x91, 64, 80}, {0.5, 0x81, 60, 0}, {0.5, 0x81, 64, 0}},
         {{0.0, 0.5, 1, 60}, {0.0, 0.5, 1, 64}}},
        {"control change and pitch bend kept; program change, pressure, sysex and meta skipped",
         midiFile(0, kQuarter,
                  {withEnd({0x00, 0xff, 0x03, 0x04, 'V', 'o', 'x', '1',  // track name
                            0x00, 0xf0, 0x03, 0x7e, 0x09, 0xf7,           // system exclusive
                            0x00, 0xc0, 0x05, 0x00, 0x06,                 // program change, then running status
                            0x00, 0xd0, 0x40, 0x00, 0xa0, 60, 0x30,       // channel and key pressure
                            0x00, 0xb0, 0x01, 0x40, 0x00, 0x07, 0x64,     // modulation, then volume by running status
                            0x00, 0xe0, 0x00, 0x50, 0x00, 0xf7, 0x01, 0x00,
                            0x00, 0x90, 62, 70, 0x00, 0x80, 62, 0})}),
         {}, {{0.0, 0xb0, 1, 0x40}, {0.0, 0xb0, 7, 0x64}, {0.0, 0xe0, 0, 0x50}, {0.0, 0x90, 62, 70}, {0.0, 0x80, 62, 0}},
         {{0.0, 0.0, 0, 62}}},
        {"tempo map in the first track times the second",
         midiFile(1, kQuarter,
                  {withEnd({0x00, 0xff, 0x51, 0x03, 0x0f, 0x42, 0x40,      // 60 BPM
                            0x83, 0x60, 0xff, 0x51, 0x03, 0x03, 0xd0, 0x90}),  // 240 BPM from a second in
                   withEnd({0x83, 0x60, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0})}),
         {}, {{1.0, 0x90, 60, 100}, {1.25, 0x80, 60, 0}}, {{1.0, 1.25, 0, 60}}},
        {"time code: 25 frames of 40 ticks a second, tempo ignored",
         midiFile(0, 0xe728, {withEnd({0x00, 0xff, 0x51, 0x03, 0x0f, 0x42, 0x40, 0x83, 0x74, 0x90, 60, 100})}), {},
         {{0.5, 0x90, 60, 100}, {0.5, 0x80, 60, 0}}, {{0.5, 0.5, 0, 60}}},
        {"at one tick, tracks in file order, each in its own order",
         midiFile(1, kQuarter,
                  {withEnd({0x10, 0xb0, 64, 127, 0x00, 0xb0, 64, 0}), withEnd({0x10, 0x90, 67, 50, 0x00, 0x80, 67, 0}),
                   withEnd({0x00, 0xe0, 0, 64})}),
         {},
         {{0.0, 0xe0, 0, 64}, {16 / 960.0, 0xb0, 64, 127}, {16 / 960.0, 0xb0, 64, 0}, {16 / 960.0, 0x90, 67, 50},
          {16 / 960.0, 0x80, 67, 0}},
         {{16 / 960.0, 16 / 960.0, 0, 67}}},
        {"one channel only (channel 4, 0-based 3)",
         midiFile(0, kQuarter, {withEnd({0x00, 0x90, 60, 100, 0x00, 0x93, 64, 100, 0x60, 0x80, 60, 0, 0x00, 0x83, 64, 0})}),
         3, {{0.0, 0x93, 64, 100}, {0.1, 0x83, 64, 0}}, {{0.0, 0.1, 3, 64}}},
        {"a note still on ends with the file's last event, with a note off added",
         midiFile(0, kQuarter, {{0x00, 0x90, 60, 100, 0x00, 0x95, 72, 100, 0x83, 0x60, 0x80, 60, 0, 0x83, 0x60, 0xff, 0x2f, 0x00}}),
         {}, {{0.0, 0x90, 60, 100}, {0.0, 0x95, 72, 100}, {0.5, 0x80, 60, 0}, {1.0, 0x85, 72, 0}},
         {{0.0, 0.5, 0, 60}, {0.0, 1.0, 5, 72}}},
        {"a note on of a pitch already on ends it and starts another; a stray note off is passed on, not a note",
         midiFile(0, kQuarter,
                  {withEnd({0x00, 0x80, 50, 0, 0x00, 0x90, 60, 100, 0x60, 0x90, 60, 90, 0x60, 0x80, 60, 0})}),
         {}, {{0.0, 0x80, 50, 0}, {0.0, 0x90, 60, 100}, {0.1, 0x90, 60, 90}, {0.2, 0x80, 60, 0}},
         {{0.0, 0.1, 0, 60}, {0.1, 0.2, 0, 60}}},
        {"format 2 and a chunk of an unknown kind",
         [] {
             Bytes file = midiFile(2, kQuarter, {withEnd({0x00, 0x90, 60, 1, 0x00, 0x80, 60, 0})});
             // A kind, a length of 2 and two bytes with the top bit set, which could not even
             // complete a delta time. The case passes only if the reader steps over the chunk by
             // its length.
             const Bytes alien{'X', 'y', 'z', 'w', 0, 0, 0, 2, 0xff, 0xff};
             // Byte 14 is just after the header, so the unknown chunk comes before the track. The
             // header still announces one track, so the unknown chunk must not be counted as it.
             file.insert(file.begin() + 14, alien.begin(), alien.end());
             return file;
         }(),
         {}, {{0.0, 0x90, 60, 1}, {0.0, 0x80, 60, 0}}, {{0.0, 0.0, 0, 60}}},
        {"a track without its end event ends with its bytes",
         midiFile(0, kQuarter, {{0x00, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0}}), {},
         {{0.0, 0x90, 60, 100}, {0.5, 0x80, 60, 0}}, {{0.0, 0.5, 0, 60}}},
    };
    for (const Case &c : cases) {
        const MidiInput input = parseMidiInput(c.file, c.channel);
        expectMessages(input, c.messages, c.what);
        expectNotes(input, c.notes, c.what);
    }
}

// Tracks holding nothing but their end event still count as tracks, and the end event itself
// yields no message.
TEST(MidiInputFile, SaysWhichFormatAndHowManyTracks) {
    const MidiInput input = parseMidiInput(midiFile(1, kQuarter, {kEndOfTrack, kEndOfTrack, kEndOfTrack}), {});
    EXPECT_EQ(input.format, 1);
    EXPECT_EQ(input.trackCount, 3);
    EXPECT_TRUE(input.messages.empty());
}

// Each message is matched as a part of the error's text. Positions count from the start of the
// file: an event that is cut short or not allowed is placed at its delta time, a stray byte at the
// byte itself. In 0x00 0x90 60 0x90 the second 0x90 is the body's fourth byte, so it is reported
// at 22 + 3 = 25.
TEST(MidiInputFile, RefusesDamagedFilesSayingWhatAndWhere) {
    struct Case {
        Bytes file;
        const char *message;
    };
    // A complete header for format 0, one track and 480 ticks a quarter, with nothing after it.
    const Bytes header{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xe0};
    // Adds no end event, so the damage under test is the last thing in the file unless the body
    // brings its own.
    const auto oneTrack = [](Bytes body) { return midiFile(0, kQuarter, {std::move(body)}); };
    const Case cases[] = {
        {{}, "not a Standard MIDI File (no MThd header)"},
        {{'R', 'I', 'F', 'F', 0, 0, 0, 4, 'W', 'A', 'V', 'E'}, "not a Standard MIDI File (no MThd header)"},
        {{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0}, "truncated: the MThd header ends early"},
        {{'M', 'T', 'h', 'd', 0, 0, 0, 2, 0, 0}, "truncated: the MThd header ends early"},
        {header, "truncated: the header announces 1 tracks, the file ends after 0"},
        {midiFile(3, kQuarter, {kEndOfTrack}), "format 3 is not a Standard MIDI File format (0, 1 or 2)"},
        {midiFile(0, 0, {kEndOfTrack}), "the header gives 0 ticks per quarter note"},
        {midiFile(0, 0xe628, {kEndOfTrack}), "time code of 26 frames a second"},
        {midiFile(0, 0xe700, {kEndOfTrack}), "time code of 0 ticks a frame"},
        {midiFile(1, kQuarter, {}), "the header announces no tracks"},
        {[&] {
             Bytes file = oneTrack(kEndOfTrack);
             // The length occupies bytes 18 to 21, and this is its lowest byte: the track now
             // claims 64 bytes where only the 4 of the end event follow.
             file[21] = 0x40;  // the track's length, beyond the file's end
             return file;
         }(),
         "truncated: track 1 at byte 14 claims 64 bytes, the file holds 4 more"},
        {oneTrack({0x00, 0x90, 60}), "truncated: track 1 ends inside an event at byte 22"},
        {oneTrack({0x00, 0x90, 60, 100, 0x00, 0xff, 0x01, 0x08, 'a'}), "truncated: track 1 ends inside an event at byte 26"},
        {oneTrack({0x81, 0x80, 0x80, 0x80, 0x00, 0x90, 60, 100}),
         "track 1 has a variable-length number longer than 4 bytes at byte 22"},
        {oneTrack({0x00, 60, 100}), "track 1 has a data byte with no status before it at byte 23"},
        {oneTrack({0x00, 0xf0, 0x01, 0xf7, 0x00, 60, 100}), "track 1 has a data byte with no status before it at byte 27"},
        {oneTrack({0x00, 0x90, 60, 0x90, 0x00}), "track 1 has the status byte 0x90 where a data byte belongs, at byte 25"},
        {oneTrack({0x00, 0xf3, 0x01}), "track 1 holds the status byte 0xF3 at byte 22, which a MIDI file cannot hold"},
        {midiFile(1, kQuarter, {kEndOfTrack, {0x60, 0xff, 0x51, 0x03, 0x00, 0x00, 0x00}}), "tempo of 0 at tick 96 in track 2"},
        {oneTrack({0x00, 0xff, 0x51, 0x02, 0x07, 0xa1}), "track 1 has a tempo of 2 bytes at byte 22 (a tempo takes 3)"},
        {[&] {
             Bytes file = oneTrack(kEndOfTrack);
             // One byte over the limit, filled up with zeros. The expected text is the refusal for
             // size, not a complaint about the padding.
             file.resize(kLargestMidiInputBytes + 1);
             return file;
         }(),
         "larger than 16 MiB"},
    };
    for (const Case &c : cases) {
        try {
            parseMidiInput(c.file, {});
            // Reached only when nothing was thrown. The failure is not fatal, so the remaining
            // cases still run.
            ADD_FAILURE() << "read without complaint; expected: " << c.message;
        } catch (const MidiInputError &e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what() << "\nexpected: " << c.message;
        }
    }
}

TEST(MidiInputFile, ErrorsFromAFileNameIt) {
    namespace fs = std::filesystem;
    // The process id keeps test processes running at the same time out of each other's folders.
    const fs::path folder = fs::temp_directory_path() / ("orvelin-midi-input-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const auto write = [&](const char *name, const Bytes &bytes) {
        // The stream is a temporary that is flushed and closed at the end of this statement, so
        // the file is complete before its path is returned. Binary mode keeps the bytes as given.
        std::ofstream(folder / name, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return folder / name;
    };
    const fs::path good = write("good.mid", midiFile(0, kQuarter, {withEnd({0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0})}));
    // The signature is right but the length is missing, so the reader gets past the MThd check and
    // reports a truncated header.
    const fs::path bad = write("bad.mid", {'M', 'T', 'h', 'd'});
    // A readable file goes first, to show that the failures below come from the files and not from
    // the folder or the writing.
    EXPECT_EQ(readMidiInputFile(good, {}).notes.size(), 1u);

    // Damaged contents, a path that does not exist, and a folder in place of a file; each error
    // must begin with the path as it was passed in.
    const std::pair<fs::path, std::string> failures[] = {
        {bad, bad.string() + ": truncated: the MThd header ends early"},
        {folder / "missing.mid", (folder / "missing.mid").string() + ": no such file"},
        {folder, folder.string() + ": cannot read it"},
    };
    for (const auto &[path, message] : failures) {
        try {
            readMidiInputFile(path, {});
            ADD_FAILURE() << path << " read without complaint";
        } catch (const MidiInputError &e) {
            // Only the beginning is compared, so an error may go on with further detail. A text
            // shorter than expected is compared whole and fails.
            EXPECT_EQ(std::string(e.what()).substr(0, message.size()), message) << e.what();
        }
    }
    // The checks above are non-fatal, so a failed one still gets here and the folder is removed.
    fs::remove_all(folder);
}

}  // namespace
