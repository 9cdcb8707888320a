// The notes the plug-in hears reach a MIDI track in Ardour 7. Without a
// display (ardour7-lua on its dummy audio backend, ardour_midi_route.lua):
// audio tracks play the demo phrase through the plug-in, each track's MIDI
// output goes to an armed MIDI track, and the take each MIDI track records
// holds the notes orvelin-render --midi finds in the phrase. The routes are
// the ones docs/lv2.md gives: a track without strict I/O, whose output gains
// a MIDI port by itself, and a track with strict I/O, which passes on only
// the kinds of stream it takes in and so needs a MIDI input port.
#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "formats/lv2/plugin/lv2_ports.h"
#include "tests/hosts/ardour_steps.h"
#include "tests/support/lv2_host.h"
#include "tests/support/script_facts.h"
#include "tests/support/sound_file.h"

namespace {

namespace fs = std::filesystem;

// Ardour gives a plug-in's MIDI outputs their buffers before it runs,
// counting the atom ports that carry MIDI, and after the run copies them
// into the track's MIDI streams counting every atom output in index order.
// Any other atom output (the rack's notify port) ahead of the notes would
// take the notes' stream, empty it, and leave the notes nowhere.
TEST(ArdourMidiOut, TheNotesAreTheFirstAtomOutput) {
    Lv2World world;
    ASSERT_NE(world.plugin(), nullptr);
    LilvNode *output = lilv_new_uri(world.world(), LILV_URI_OUTPUT_PORT);
    LilvNode *atom = lilv_new_uri(world.world(), LILV_URI_ATOM_PORT);
    std::string first;
    for (uint32_t index = 0; index < lilv_plugin_get_num_ports(world.plugin()) && first.empty(); ++index) {
        const LilvPort *port = lilv_plugin_get_port_by_index(world.plugin(), index);
        if (lilv_port_is_a(world.plugin(), port, output) && lilv_port_is_a(world.plugin(), port, atom)) {
            first = lilv_node_as_string(lilv_port_get_symbol(world.plugin(), port));
        }
    }
    lilv_node_free(atom);
    lilv_node_free(output);
    EXPECT_EQ(first, "midi_out") << "Ardour would give the notes' stream to " << first;
}

constexpr int kRate = 44100;

// One audio track each, playing the phrase into the plug-in; each has a
// MIDI track "<name> notes" recording the plug-in's notes.
struct Route {
    const char *name;
    int inputs;
    bool strict;
};
constexpr Route kRoutes[] = {
    {"Stereo", 2, false},
    {"Mono", 1, false},
    {"Mono strict", 1, true},
};

// What Ardour makes of each route: the plug-in's output streams and the
// track's output ports (audio, MIDI), and whether the plug-in's right
// output reaches the track.
struct Expected {
    const char *fact;
    const char *value;
};
constexpr Expected kFacts[] = {
    {"Stereo plug-in out", "2 1"},
    {"Stereo track out", "2 1"},
    {"Stereo right output", "kept"},
    // A mono track without strict I/O feeds its one channel to both of the
    // plug-in's inputs and takes both outputs.
    {"Mono plug-in out", "2 1"},
    {"Mono track out", "2 1"},
    {"Mono right output", "kept"},
    // With strict I/O (a new track's default in Ardour's window) a mono
    // track takes the plug-in's left output only, and no MIDI...
    {"Mono strict plug-in out", "1 0"},
    {"Mono strict track out", "2 0"},
    // ...until the track takes MIDI in: then the notes go on, and its output
    // gains a MIDI port. The right output stays dropped.
    {"Mono strict with a MIDI input plug-in out", "1 1"},
    {"Mono strict with a MIDI input track out", "2 1"},
    {"Mono strict right output", "dropped"},
};

using ardour_steps::textOf;

struct Note {
    int pitch;
    double onset;  // seconds from the file's start
};

// The notes of a Standard MIDI File as Debian's mido reads them, in time
// order; nothing when it cannot be read or a note is left without its end.
std::optional<std::vector<Note>> notesOf(const fs::path &midi) {
    const std::string script =
        "import sys, mido\n"
        "m = mido.MidiFile(sys.argv[1])\n"
        "t, tempo, on = 0.0, 500000, set()\n"
        "for msg in mido.merge_tracks(m.tracks):\n"
        "    t += mido.tick2second(msg.time, m.ticks_per_beat, tempo)\n"
        "    if msg.type == 'set_tempo': tempo = msg.tempo\n"
        "    if msg.type == 'note_on' and msg.velocity > 0:\n"
        "        on.add(msg.note)\n"
        "        print(msg.note, t)\n"
        "    elif msg.type in ('note_on', 'note_off'):\n"
        "        on.discard(msg.note)\n"
        "assert not on, 'a note without its end'\n";
    FILE *pipe = popen(("/usr/bin/python3 -c \"" + script + "\" '" + midi.string() + "' 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return std::nullopt;
    std::vector<Note> notes;
    for (Note note{}; fscanf(pipe, "%d %lf", &note.pitch, &note.onset) == 2;) notes.push_back(note);
    if (pclose(pipe) != 0) return std::nullopt;
    return notes;
}

class ArdourMidiRoute : public testing::Test {
protected:
    void SetUp() override {
        if (!have("ardour7-lua")) GTEST_SKIP() << "ardour7-lua is not installed";
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(folder);
    }

    // The route script with this session, step and length; its findings.
    std::vector<std::string> runRouteScript(const std::string &step, size_t frames) {
        std::string cases = "cases = {\n";
        for (const Route &route : kRoutes) {
            cases += "  {name = \"" + std::string(route.name) + "\", inputs = " + std::to_string(route.inputs) +
                     ", strict = " + (route.strict ? "true" : "false") + "},\n";
        }
        const fs::path script = folder / (step + ".lua");
        std::ofstream(script) << "session_folder = \"" << session.string() << "\"\nstep = \"" << step
                              << "\"\nframes = " << frames << "\n"
                              << cases << "}\n"
                              << textOf(fs::path(ORVELIN_TEST_SOURCE_DIR) / "hosts" / "ardour_midi_route.lua");
        const fs::path log = folder / (step + ".log");
        const bool finished = ardour_steps::runLua(script, log, 240);
        EXPECT_TRUE(finished) << textOf(log);
        return finished ? factsOf(log) : std::vector<std::string>{};
    }

    std::vector<fs::path> takesOf(const std::string &track) const { return ardour_steps::takesOf(session, track); }

    const fs::path folder = fs::temp_directory_path() / ("orvelin-ardour-midi-" + std::to_string(getpid()));
    const fs::path session = folder / "session";
};

TEST_F(ArdourMidiRoute, TheNotesReachAnArmedMidiTrack) {
    // The phrase, and the notes the plug-in hears in it with its default
    // settings, as the renderer writes them.
    const fs::path voiceFile = folder / "voice.wav", expectedFile = folder / "expected.mid";
    const std::string render = std::string(ORVELIN_RENDER_PROGRAM) + " --no-plugin -o " + voiceFile.string() +
                               " > /dev/null 2>&1 && " + ORVELIN_RENDER_PROGRAM + " -o " +
                               (folder / "rendered.wav").string() + " --midi " + expectedFile.string() +
                               " > /dev/null 2>&1";
    ASSERT_EQ(std::system(render.c_str()), 0);
    const Sound voice = soundOf(voiceFile);
    ASSERT_EQ(voice.rate, kRate);
    ASSERT_EQ(voice.channels, 2);
    const std::optional<std::vector<Note>> expected = notesOf(expectedFile);
    ASSERT_TRUE(expected) << "mido did not read the renderer's notes";
    ASSERT_EQ(expected->size(), 8u);

    // Takes long enough for the phrase, its last note's end and a second more.
    const size_t takeFrames = voice.frames() + kRate;
    ASSERT_FALSE(runRouteScript("record", takeFrames).empty());
    for (const Route &route : kRoutes) {
        const std::vector<fs::path> files = takesOf(route.name);
        ASSERT_EQ(files.size(), static_cast<size_t>(route.inputs)) << route.name;
        for (const fs::path &file : files) {
            const size_t frames = soundOf(file).frames();
            ASSERT_GE(frames, voice.frames()) << file;
            const size_t side = file.string().ends_with("%R.wav") ? 1 : 0;
            Sound mono{kRate, 1, std::vector<float>(frames)};
            for (size_t i = 0; i < voice.frames(); ++i) mono.samples[i] = voice.samples[2 * i + side];
            ASSERT_TRUE(writeSound(file, mono));
        }
    }

    const std::vector<std::string> facts = runRouteScript("route", takeFrames);
    for (const Expected &fact : kFacts) EXPECT_EQ(restOf(facts, fact.fact), fact.value) << fact.fact;

    for (const Route &route : kRoutes) {
        const std::string notesTrack = std::string(route.name) + " notes";
        EXPECT_TRUE(hasFact(facts, std::string(route.name) + " MIDI goes to " + notesTrack)) << allOf(facts);
        const std::vector<fs::path> takes = takesOf(notesTrack);
        if (takes.size() != 1) {
            ADD_FAILURE() << notesTrack << " recorded " << takes.size() << " takes";
            continue;
        }
        const std::optional<std::vector<Note>> notes = notesOf(takes.front());
        if (!notes || notes->size() != expected->size()) {
            ADD_FAILURE() << notesTrack << ": " << (notes ? notes->size() : 0) << " notes read from " << takes.front();
            continue;
        }
        // The same notes, each recorded where the plug-in knew it: 60 to
        // 200 ms after the onset the renderer gives it, with a block's slack.
        for (size_t n = 0; n < expected->size(); ++n) {
            const Note &heard = (*notes)[n], &rendered = (*expected)[n];
            EXPECT_EQ(heard.pitch, rendered.pitch) << notesTrack << ", note " << n;
            EXPECT_GE(heard.onset - rendered.onset, 0.05) << notesTrack << ", note " << n;
            EXPECT_LE(heard.onset - rendered.onset, 0.25) << notesTrack << ", note " << n;
        }
    }
}

}  // namespace
