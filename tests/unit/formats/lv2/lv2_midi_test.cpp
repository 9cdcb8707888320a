// The notes port of the LV2 plug-in, in our lilv host: the demo phrase's
// notes as note-on and note-off at the frames they are known, the same at
// any block size, the same notes orvelin-render --midi writes, a note-off for
// every note-on (also across a deactivation or a stopped transport), and
// nothing from silence.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/lv2_host.h"
#include "tests/support/sound_file.h"

namespace {

namespace fs = std::filesystem;

constexpr uint8_t kNoteOn = 0x90;
constexpr uint8_t kNoteOff = 0x80;

bool run(const std::string &command) { return std::system((command + " > /dev/null 2>&1").c_str()) == 0; }

struct HeardNote {
    int note;
    uint64_t on;
    uint64_t off;
};

// Note-ons paired with their note-offs; false when a message is unpaired.
bool pairNotes(const std::vector<HeardMidi> &midi, std::vector<HeardNote> &notes) {
    std::vector<HeardNote> open;
    for (const HeardMidi &m : midi) {
        if (m.status == kNoteOn && m.velocity > 0) {
            open.push_back({m.note, m.frame, 0});
            continue;
        }
        if (m.status != kNoteOff) return false;
        bool found = false;
        for (auto it = open.begin(); it != open.end(); ++it) {
            if (it->note != m.note) continue;
            notes.push_back({it->note, it->on, m.frame});
            open.erase(it);
            found = true;
            break;
        }
        if (!found) return false;
    }
    return open.empty();
}

class Lv2Notes : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(world.plugin(), nullptr);
        fs::create_directories(folder);
        ASSERT_TRUE(run(std::string(ORVELIN_RENDER_PROGRAM) + " --no-plugin -o " + (folder / "in.wav").string()));
        const Sound sound = soundOf(folder / "in.wav");
        ASSERT_EQ(sound.channels, 2);
        rate = sound.rate;
        for (size_t i = 0; i < sound.samples.size(); i += 2) {
            demo.left.push_back(sound.samples[i]);
            demo.right.push_back(sound.samples[i + 1]);
        }
        // A second of silence after the phrase lets the last note end.
        demo.left.resize(demo.left.size() + static_cast<size_t>(rate), 0.0f);
        demo.right.resize(demo.right.size() + static_cast<size_t>(rate), 0.0f);
    }
    void TearDown() override { fs::remove_all(folder); }

    std::vector<HeardMidi> midiOf(size_t block) {
        Lv2Instance instance(world, rate);
        StereoBuffers signal = demo;
        instance.process(signal, block);
        return instance.midi();
    }

    Lv2World world;
    const fs::path folder = fs::temp_directory_path() / ("orvelin-lv2-notes-" + std::to_string(getpid()));
    StereoBuffers demo;
    int rate = 44100;
};

TEST_F(Lv2Notes, TheDemoPhraseGivesItsNotesAtAnyBlockSize) {
    const std::vector<HeardMidi> midi = midiOf(4096);
    std::vector<HeardNote> notes;
    ASSERT_TRUE(pairNotes(midi, notes)) << "a note-on without its note-off, or the other way round";
    std::vector<int> numbers;
    for (const HeardNote &n : notes) numbers.push_back(n.note);
    EXPECT_EQ(numbers, (std::vector<int>{52, 55, 57, 59, 59, 57, 55, 52}));
    for (const size_t block : {size_t{1}, size_t{64}}) EXPECT_EQ(midiOf(block), midi) << "blocks of " << block;
}

TEST_F(Lv2Notes, AreTheNotesOrvelinRenderWrites) {
    const fs::path midiFile = folder / "demo.mid";
    ASSERT_TRUE(run(std::string(ORVELIN_RENDER_PROGRAM) + " " + (folder / "in.wav").string() + " -o " +
                    (folder / "out.wav").string() + " --midi " + midiFile.string()));
    const fs::path script = folder / "notes.py";
    std::ofstream(script) << "import sys, mido\n"
                             "m = mido.MidiFile(sys.argv[1])\n"
                             "t, tempo = 0.0, 500000\n"
                             "for msg in mido.merge_tracks(m.tracks):\n"
                             "    t += mido.tick2second(msg.time, m.ticks_per_beat, tempo)\n"
                             "    if msg.type == 'set_tempo': tempo = msg.tempo\n"
                             "    if msg.type == 'note_on' and msg.velocity > 0: print(msg.note, t)\n";
    FILE *pipe = popen(("/usr/bin/python3 " + script.string() + " " + midiFile.string() + " 2>&1").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string text;
    char chunk[4096];
    while (size_t got = fread(chunk, 1, sizeof chunk, pipe)) text.append(chunk, got);
    if (pclose(pipe) != 0) GTEST_SKIP() << "mido cannot read MIDI files here: " << text;

    std::vector<HeardNote> notes;
    ASSERT_TRUE(pairNotes(midiOf(4096), notes));
    std::istringstream lines(text);
    size_t index = 0;
    for (int note; lines >> note; ++index) {
        double onset = 0.0;
        lines >> onset;
        ASSERT_LT(index, notes.size()) << "the file has more notes than the port";
        EXPECT_EQ(notes[index].note, note) << "note " << index;
        // The port says a note when it is known: after the shortest note
        // has passed, never before the onset the file gives it.
        const double known = static_cast<double>(notes[index].on) / rate - onset;
        EXPECT_GE(known, 0.0) << "note " << index;
        EXPECT_LT(known, 0.2) << "note " << index;
    }
    EXPECT_EQ(index, notes.size());
}

TEST_F(Lv2Notes, SilenceGivesNoEvents) {
    Lv2Instance instance(world, rate);
    StereoBuffers silence{std::vector<float>(static_cast<size_t>(rate) * 2), std::vector<float>(static_cast<size_t>(rate) * 2)};
    instance.process(silence, 512);
    EXPECT_TRUE(instance.midi().empty());
}

// Stopped in the middle of the first note, by deactivation or by the
// host's transport: the note ends in the next block, at its first frame.
TEST_F(Lv2Notes, ASoundingNoteEndsWhenTheHostStops) {
    for (const bool byTransport : {false, true}) {
        Lv2Instance instance(world, rate);
        StereoBuffers first{std::vector<float>(demo.left.begin(), demo.left.begin() + rate),
                            std::vector<float>(demo.right.begin(), demo.right.begin() + rate)};
        instance.process(first, 512);
        ASSERT_EQ(instance.midi().size(), 1u) << "the first note is not sounding one second in";
        if (byTransport) {
            instance.sendTransport(false);
        } else {
            instance.deactivate();
            instance.activate();
        }
        StereoBuffers next{std::vector<float>(512), std::vector<float>(512)};
        instance.process(next, 512);
        ASSERT_EQ(instance.midi().size(), 2u) << (byTransport ? "transport" : "deactivation");
        const HeardMidi off = instance.midi()[1];
        EXPECT_EQ(off.status, kNoteOff);
        EXPECT_EQ(off.note, instance.midi()[0].note);
        EXPECT_EQ(off.frame, static_cast<uint64_t>(rate));
    }
}

}  // namespace
