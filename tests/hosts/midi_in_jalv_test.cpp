// Notes played into the plug-in in jalv on a JACK server of the test's own
// (midi_in_jalv.sh): a MIDI file goes into the plug-in's midi_in port while a
// steady voice plays through it, and the recording sits on each held note in
// turn, not on the scale note the voice is nearest to, and goes back to the
// scale note when the note is let go.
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

    // Two seconds more than the voice: its start is late by however long
    // jalv, the recorder and the player take to come up. The reverb is
    // turned down: on a loaded machine the server now and then drops a
    // period, and the reverb would spread each such jump over a stretch.
    const std::string command = std::string(ORVELIN_TEST_SOURCE_DIR "/hosts/midi_in_jalv.sh ") + ORVELIN_TEST_MIDI_PLAYER +
                                " " + notes.string() + " " + fs::path(ORVELIN_TEST_LV2_BUNDLE).parent_path().string() +
                                " " + input.string() + " " + recording.string() + " " +
                                std::to_string(static_cast<int>(kVoiceSeconds) + 2) + " -c reverb=0";
    // The notes in order, wherever they fall: the voice reaches the plug-in
    // when jack-play is connected, a little after it starts playing, the
    // notes start when the player sees that connection, and on a loaded
    // machine the recorder and the player fall behind now and then. A
    // note-on in a period the server drops is lost, so a run that misses is
    // made once more.
    constexpr int kRuns = 2;
    int missed = 0;
    std::string heard;
    for (int run = 1; run <= kRuns; ++run) {
        heard += "\nrun " + std::to_string(run) + ":";
        if (std::system(command.c_str()) != 0) {
            ++missed;
            heard += " " + command + " failed";
            continue;
        }
        const std::vector<Dwell> dwells = dwellsOf(soundOf(recording));
        bool right = dwells.size() == kStretches.size();
        for (size_t n = 0; right && n < kStretches.size(); ++n) right = dwells[n].midi == kStretches[n].midi;
        if (right) break;
        ++missed;
        for (const Dwell &dwell : dwells) heard += " " + std::to_string(dwell.midi) + " for " + std::to_string(dwell.seconds) + " s,";
    }
    std::string expected;
    for (const Stretch &stretch : kStretches) expected += std::string("\n  ") + stretch.what;
    EXPECT_LT(missed, kRuns) << "expected, in order:" << expected << "\nheard:" << heard;
    if (!HasFailure()) fs::remove_all(folder);
#endif
}

}  // namespace
