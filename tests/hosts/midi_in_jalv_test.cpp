// Notes played into the plug-in in jalv on a JACK server of the test's own
// (midi_in_jalv.sh): a MIDI file goes into the plug-in's midi_in port while a
// steady voice plays through it, and the recording sits on each held note,
// not on the scale note the voice is nearest to, and goes back to the scale
// note when the note is let go.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/hosts/midi_in_case.h"
#include "tests/support/script_facts.h"

namespace {

namespace fs = std::filesystem;
using namespace midi_in_case;

TEST(JalvMidiIn, TheOutputSitsOnTheHeldNotes) {
    for (const char *program : {"jalv", "jackd", "jack-play", "jack-record", "jack_connect", "jack_lsp"}) {
        if (!have(program)) GTEST_SKIP() << program << " is not installed";
    }
#ifndef ORVELIN_TEST_MIDI_PLAYER
    GTEST_SKIP() << "the JACK MIDI player was not built (no JACK development files)";
#else
    constexpr int kRate = 44100;
    const fs::path folder = fs::temp_directory_path() / ("orvelin-jalv-midi-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path input = folder / "voice.wav", notes = folder / "notes.mid", recording = folder / "recording.wav";
    ASSERT_TRUE(writeSound(input, voice(kRate)));
    std::ofstream(notes, std::ios::binary) << heldNotesFile(kRate);

    // A second more than the voice: its start is late by however long jalv,
    // the recorder and the player take to come up.
    const std::string command = std::string(ORVELIN_TEST_SOURCE_DIR "/hosts/midi_in_jalv.sh ") + ORVELIN_TEST_MIDI_PLAYER +
                                " " + notes.string() + " " + fs::path(ORVELIN_TEST_LV2_BUNDLE).parent_path().string() +
                                " " + input.string() + " " + recording.string() + " " +
                                std::to_string(static_cast<int>(kVoiceSeconds) + 2);
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    const std::array<double, kStretches.size()> pitches = pitchesOf(soundOf(recording));
    for (size_t n = 0; n < kStretches.size(); ++n) {
        // Within a quarter of a semitone, nearer than the voice itself: the
        // median of the stretch's tenths already leaves out the periods a
        // JACK server without real-time scheduling on a loaded machine now
        // and then drops.
        EXPECT_NEAR(pitches[n], kStretches[n].midi, 0.25) << kStretches[n].what;
    }
    if (!HasFailure()) fs::remove_all(folder);
#endif
}

}  // namespace
