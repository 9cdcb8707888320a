// The Standard MIDI File of a render: the writer byte for byte, the notes
// gathered from render calls, the sung pitch as bends around the notes, and
// orvelin-render --midi (and --midi-bends) on the demo phrase read back by
// Debian's mido.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/render/midi_file.h"
#include "tests/unit/tools/render/render_program.h"

using namespace render_program;

namespace {

// Runs a Python script on a file; its output, and whether it ended well.
bool runPython(const fs::path &script, const fs::path &file, std::string &output) {
    FILE *pipe = popen(("/usr/bin/python3 " + script.string() + " " + file.string() + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return false;
    char chunk[4096];
    while (size_t got = fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, got);
    return pclose(pipe) == 0;
}

// Renders the demo phrase with `options` into a MIDI file, checks that the
// summary says `summary`, and returns what `script` (Python, given the
// file) printed; empty, with the failure reported, when a step fails.
std::string demoMidiThroughPython(const std::string &options, const std::string &summary, const std::string &script) {
    const fs::path folder = fs::temp_directory_path() / ("orvelin-midi-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path midi = folder / "demo.mid";
    const ProgramRun run = runRender("-o " + (folder / "demo.wav").string() + " --midi " + midi.string() + " " + options);
    std::string text;
    if (run.exitCode != 0 || run.output.find(summary) == std::string::npos) {
        ADD_FAILURE() << run.output;
    } else {
        std::ofstream(folder / "check.py") << script;
        if (!runPython(folder / "check.py", midi, text)) ADD_FAILURE() << text, text.clear();
    }
    fs::remove_all(folder);
    return text;
}

}  // namespace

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

TEST(MidiFile, WritesTheBendTrackByteForByte) {
    // One note, ticks 0–96 (a tick is 50 frames); bends at ticks 20, 80, and
    // the centre at its end.
    const std::vector<MidiNote> notes{{60, 100, 0, 4800}};
    const std::vector<MidiBend> bends{{1000, 10240}, {4000, 16383}, {4800, kBendCentre}};
    const std::string file = standardMidiFile(notes, 48000.0, {480, 120.0}, &bends);
    const std::string expected = std::string(
        "MThd\0\0\0\x06\0\x01\0\x03\x01\xe0"
        "MTrk\0\0\0\x24"
        "\0\xff\x03\x0dOrvelin Varov"
        "\0\xff\x51\x03\x07\xa1\x20"
        "\0\xff\x58\x04\x04\x02\x18\x08"
        "\0\xff\x2f\0"
        "MTrk\0\0\0\x1b"
        "\0\xff\x03\x0bTuned notes"
        "\0\x90\x3c\x64"
        "\x60\x80\x3c\0"
        "\0\xff\x2f\0"
        "MTrk\0\0\0\x36"
        "\0\xff\x03\x0aSung pitch"
        "\0\xb0\x65\0" "\0\xb0\x64\0" "\0\xb0\x06\x02" "\0\xb0\x26\0" "\0\xb0\x65\x7f" "\0\xb0\x64\x7f"
        "\x14\xe0\0\x50"
        "\x3c\xe0\x7f\x7f"
        "\x10\xe0\0\x40"
        "\0\xff\x2f\0",
        14 + 8 + 36 + 8 + 27 + 8 + 54);
    EXPECT_EQ(file, expected);
}

TEST(MidiFile, BendsFollowTheSungPitchWhileEachNoteSounds) {
    // A semitone is 4096 units; notes 60 over frames 100–400 and 62 over
    // 400–700.
    const std::vector<MidiNote> notes{{60, 90, 100, 400}, {62, 90, 400, 700}};
    struct Case {
        const char *what;
        std::vector<SungPitch> sung;
        std::vector<MidiBend> bends;
    };
    const Case cases[] = {
        {"on pitch: no bends at all", {{150, 60.0f}, {450, 62.0f}}, {}},
        {"outside every note: ignored", {{50, 61.0f}, {700, 63.0f}, {900, 61.0f}}, {}},
        {"a quarter tone sharp, then back to centre at the end",
         {{150, 60.5f}, {450, 62.0f}},
         {{150, 10240}, {400, kBendCentre}}},
        {"changes under about a cent send nothing",
         {{150, 60.5f}, {200, 60.505f}, {250, 60.25f}},
         {{150, 10240}, {250, 9216}, {400, kBendCentre}}},
        {"no pitch heard holds the last bend",
         {{150, 59.75f}, {200, 0.0f}, {250, 59.75f}},
         {{150, 7168}, {400, kBendCentre}}},
        {"clamped to two semitones either way",
         {{150, 57.0f}, {450, 65.0f}},
         {{150, 0}, {400, kBendCentre}, {450, 16383}, {700, kBendCentre}}},
        {"a glide into the next note bends it from below",
         {{350, 60.25f}, {410, 61.0f}, {450, 61.9f}},
         {{350, 9216}, {400, kBendCentre}, {410, 4096}, {450, 7782}, {700, kBendCentre}}},
    };
    for (const Case &c : cases) {
        const std::vector<MidiBend> bends = bendsAlongNotes(notes, c.sung);
        ASSERT_EQ(bends.size(), c.bends.size()) << c.what;
        for (size_t i = 0; i < bends.size(); ++i) {
            EXPECT_EQ(bends[i].frame, c.bends[i].frame) << c.what << ", bend " << i;
            EXPECT_EQ(bends[i].value, c.bends[i].value) << c.what << ", bend " << i;
        }
    }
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
    // mido reads the file; each line: note, onset seconds, end seconds.
    const std::string text = demoMidiThroughPython(
        "--midi-ppq 960", "(8 notes)",
        "import sys, mido\n"
        "m = mido.MidiFile(sys.argv[1])\n"
        "t, tempo, on = 0.0, 500000, {}\n"
        "for msg in mido.merge_tracks(m.tracks):\n"
        "    t += mido.tick2second(msg.time, m.ticks_per_beat, tempo)\n"
        "    if msg.type == 'set_tempo': tempo = msg.tempo\n"
        "    if msg.type == 'note_on' and msg.velocity > 0: on[msg.note] = t\n"
        "    elif msg.type in ('note_on', 'note_off'): print(msg.note, on.pop(msg.note), t)\n"
        "assert not on, 'a note without its off'\n");
    ASSERT_FALSE(text.empty());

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

TEST(MidiFile, DemoPhraseBendsFollowItsMissesAndGlides) {
    // mido checks the file's shape (the range set first, every bend inside a
    // note and back at the centre before the next one) and prints, per
    // note: its number, the median bend and the bend farthest from the
    // centre in its first 80 ms, in cents.
    const std::string text = demoMidiThroughPython(
        "--midi-bends", "(8 notes, with the sung pitch as bends)",
        "import sys, mido\n"
        "m = mido.MidiFile(sys.argv[1])\n"
        "assert m.type == 1 and len(m.tracks) == 3, (m.type, len(m.tracks))\n"
        "cc = [(x.control, x.value) for x in m.tracks[2] if x.type == 'control_change']\n"
        "assert cc[:6] == [(101, 0), (100, 0), (6, 2), (38, 0), (101, 127), (100, 127)], cc\n"
        "tempo = next(x.tempo for x in m.tracks[0] if x.type == 'set_tempo')\n"
        "# Tracks' events at one tick have no order: a note's end, a return to\n"
        "# the centre, the next note's start, then its bends.\n"
        "def rank(x):\n"
        "    if x.type == 'note_off' or x.type == 'note_on' and x.velocity == 0: return 0\n"
        "    if x.type == 'pitchwheel': return 1 if x.pitch == 0 else 3\n"
        "    return 2\n"
        "timed = []\n"
        "for track in m.tracks:\n"
        "    tick = 0\n"
        "    for x in track:\n"
        "        tick += x.time\n"
        "        timed.append((tick, rank(x), x))\n"
        "timed.sort(key=lambda e: e[:2])\n"
        "events = [(mido.tick2second(tick, m.ticks_per_beat, tempo), x) for tick, _, x in timed]\n"
        "notes, sounding, bend = [], None, 0\n"
        "for t, x in events:\n"
        "    if x.type == 'note_on' and x.velocity > 0:\n"
        "        assert bend == 0, 'a note begins bent'\n"
        "        sounding = (x.note, t, [])\n"
        "        notes.append(sounding)\n"
        "    elif x.type in ('note_on', 'note_off'): sounding = None\n"
        "    elif x.type == 'pitchwheel':\n"
        "        assert x.channel == 0\n"
        "        bend = x.pitch\n"
        "        if sounding: sounding[2].append((t, bend))\n"
        "        else: assert bend == 0, ('a bend outside the notes', t, bend)\n"
        "assert bend == 0\n"
        "for note, onset, bends in notes:\n"
        "    cents = sorted(b * 200 / 8192 for _, b in bends)\n"
        "    start = [b * 200 / 8192 for t, b in bends if t < onset + 0.08] or [0]\n"
        "    print(note, cents[len(cents) // 2] if cents else 0, max(start, key=abs))\n");
    ASSERT_FALSE(text.empty());

    // The demo misses each note by about 30 cents, sharp and flat in turn,
    // with vibrato of 14; all but the first note and the one after the breath
    // are reached by a 120 ms glide from the note before.
    struct Expected {
        int note;
        double missCents;
        bool glidedInto;
    };
    const Expected phrase[] = {{52, 30, false}, {55, -32, true}, {57, 28, true},  {59, -30, true},
                               {59, 30, false}, {57, -26, true}, {55, 31, true}, {52, -30, true}};
    std::istringstream lines(text);
    int previous = 0;
    for (const Expected &expected : phrase) {
        int note = 0;
        double median = 0.0, start = 0.0;
        ASSERT_TRUE(lines >> note >> median >> start) << text;
        EXPECT_EQ(note, expected.note);
        EXPECT_NEAR(median, expected.missCents, 8.0) << note << "\n" << text;
        if (expected.glidedInto) {
            // The glide shows as a bend of at least half a semitone towards
            // the note it came from.
            EXPECT_GE((previous > note ? start : -start), 50.0) << note << "\n" << text;
        }
        previous = note;
    }
}
