// The Standard MIDI File of a render: the writer byte for byte, the notes
// gathered from render calls, and orvelin-render --midi on the demo phrase
// read back by Debian's mido.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/midi_file.h"
#include "render_program.h"

using namespace render_program;

TEST(MidiFile, WritesTheNotesByteForByte) {
    // At 48 kHz, 120 BPM and 480 ticks a quarter, a tick is 50 frames: notes
    // at ticks 0–96 and 96–1000 (the second off's delta, 904, takes two bytes).
    const std::vector<MidiNote> notes{{60, 100, 0, 4800}, {64, 70, 4800, 50000}};
    const std::string file = standardMidiFile(notes, 48000.0, {480, 120.0});
    const std::string expected = std::string(
        "MThd\0\0\0\x06\0\x01\0\x02\x01\xe0"
        "MTrk\0\0\0\x24"
        "\0\xff\x03\x0dOrvelin Varov"
        "\0\xff\x51\x03\x07\xa1\x20"
        "\0\xff\x58\x04\x04\x02\x18\x08"
        "\0\xff\x2f\0"
        "MTrk\0\0\0\x24"
        "\0\xff\x03\x0bTuned notes"
        "\0\x90\x3c\x64"
        "\x60\x80\x3c\0"
        "\0\x90\x40\x46"
        "\x87\x08\x80\x40\0"
        "\0\xff\x2f\0",
        14 + 8 + 36 + 8 + 36);
    EXPECT_EQ(file, expected);
}

TEST(MidiFile, GathersNotesAcrossRenderCalls) {
    NoteTrack track;
    // A note known 300 frames late in the second call, ended in the third,
    // and one still sounding when the render ends.
    const OrvelinVarovNoteEvent second[] = {{100, 300, 57, 90}};
    const OrvelinVarovNoteEvent third[] = {{10, 0, 57, 0}, {10, 300, 59, 80}};
    track.take(second, 1, 512);
    track.take(third, 2, 1024);
    track.finish(2000);
    ASSERT_EQ(track.notes.size(), 2u);
    EXPECT_EQ(track.notes[0].onset, 512 + 100 - 300);
    EXPECT_EQ(track.notes[0].end, 1034);
    EXPECT_EQ(track.notes[1].onset, 1024 + 10 - 300);
    EXPECT_EQ(track.notes[1].end, 2000);
}

TEST(MidiFile, DemoPhraseGivesItsEightNotes) {
    const fs::path folder = fs::temp_directory_path() / ("orvelin-midi-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path midi = folder / "demo.mid";
    const ProgramRun run =
        runRender("-o " + (folder / "demo.wav").string() + " --midi " + midi.string() + " --midi-ppq 960");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("(8 notes)"), std::string::npos) << run.output;

    // mido reads the file; each line: note, onset seconds, end seconds.
    const fs::path script = folder / "notes.py";
    std::ofstream(script) << "import sys, mido\n"
                             "m = mido.MidiFile(sys.argv[1])\n"
                             "t, tempo, on = 0.0, 500000, {}\n"
                             "for msg in mido.merge_tracks(m.tracks):\n"
                             "    t += mido.tick2second(msg.time, m.ticks_per_beat, tempo)\n"
                             "    if msg.type == 'set_tempo': tempo = msg.tempo\n"
                             "    if msg.type == 'note_on' and msg.velocity > 0: on[msg.note] = t\n"
                             "    elif msg.type in ('note_on', 'note_off'): print(msg.note, on.pop(msg.note), t)\n"
                             "assert not on, 'a note without its off'\n";
    FILE *pipe = popen(("/usr/bin/python3 " + script.string() + " " + midi.string() + " 2>&1").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string text;
    char chunk[4096];
    while (size_t got = fread(chunk, 1, sizeof chunk, pipe)) text.append(chunk, got);
    ASSERT_EQ(pclose(pipe), 0) << text;
    fs::remove_all(folder);

    // The phrase's notes begin where its sound starts (the first, and the
    // one after the breath) or halfway through the 120 ms glide into them.
    struct Expected {
        int note;
        double onset;
    };
    const Expected phrase[] = {{52, 0.3}, {55, 1.26}, {57, 2.16}, {59, 3.06},
                               {59, 4.45}, {57, 5.31}, {55, 6.11}, {52, 7.01}};
    std::istringstream lines(text);
    for (const Expected &expected : phrase) {
        int note = 0;
        double onset = 0.0, end = 0.0;
        ASSERT_TRUE(lines >> note >> onset >> end) << text;
        EXPECT_EQ(note, expected.note);
        EXPECT_NEAR(onset, expected.onset, 0.03) << note;
        EXPECT_GT(end - onset, 0.5);
    }
    int extra = 0;
    EXPECT_FALSE(lines >> extra) << "more than eight notes: " << text;
}
