// Notes from a MIDI track steer the plug-in on an audio track in Ardour 7,
// through a MIDI sidechain. Without a display (ardour7-lua on its dummy
// backend, ardour_midi_sidechain.lua): a stereo track plays a steady voice
// through the plug-in, a MIDI track holds two notes against it and its
// output feeds the plug-in's sidechain, whose MIDI port is wired to the
// plug-in's MIDI input. ardour7-export of the session sits on each held note.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/hosts/ardour_steps.h"
#include "tests/hosts/midi_in_case.h"
#include "tests/support/script_facts.h"

namespace {

namespace fs = std::filesystem;
using namespace midi_in_case;
using ardour_steps::textOf;

constexpr int kRate = 44100;

// What the route step and the reopened session say about the wiring.
struct Expected {
    const char *fact;
    const char *value;
};
constexpr Expected kFacts[] = {
    {"plug-in MIDI inputs", "1"},
    // An audio track has no MIDI stream for the plug-in's MIDI input...
    {"MIDI pin on the track", "none"},
    // ...and a sidechain does not wire it either, as the input is not marked
    // as a sidechain: Ardour gives the sidechain an audio port of its own
    // accord, the MIDI port is added, and the pin is wired by hand.
    {"sidechain ports", "1 1"},
    {"MIDI pin with a sidechain", "none"},
    {"MIDI pin wired", "0"},
    {"sidechain connected", "true"},
    // The session keeps the wiring.
    {"reopened MIDI pin", "0"},
};

class ArdourMidiIn : public testing::Test {
protected:
    void SetUp() override {
        if (!have("ardour7-lua") || !have("ardour7-export")) GTEST_SKIP() << "ardour7-lua or ardour7-export is not installed";
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(folder);
    }

    // The script with this session and step; its findings.
    std::vector<std::string> runScript(const std::string &step) {
        std::string notes = "notes = {\n";
        for (const HeldNote &held : kHeldNotes) {
            notes += "  {note = " + std::to_string(held.note) + ", start = " + std::to_string(held.start) +
                     ", [\"end\"] = " + std::to_string(held.end) + "},\n";
        }
        const fs::path hosts = fs::path(ORVELIN_TEST_SOURCE_DIR) / "hosts";
        const fs::path script = folder / (step + ".lua"), log = folder / (step + ".log");
        std::ofstream(script) << textOf(hosts / "ardour_transport.lua") << "session_folder = \"" << session.string()
                              << "\"\nstep = \"" << step << "\"\nframes = " << takeFrames << "\n"
                              << notes << "}\n"
                              << textOf(hosts / "ardour_midi_sidechain.lua");
        const bool finished = ardour_steps::runLua(script, log);
        EXPECT_TRUE(finished) << textOf(log);
        return finished ? factsOf(log) : std::vector<std::string>{};
    }

    const fs::path folder = fs::temp_directory_path() / ("orvelin-ardour-midi-in-" + std::to_string(getpid()));
    const fs::path session = folder / "session";
    // Takes a second longer than the voice.
    const size_t takeFrames = static_cast<size_t>((kVoiceSeconds + 1.0) * kRate);
};

TEST_F(ArdourMidiIn, ASidechainFromAMidiTrackSetsTheNotes) {
    ASSERT_FALSE(runScript("record").empty());
    const std::vector<fs::path> takes = ardour_steps::takesOf(session, "Voice");
    ASSERT_EQ(takes.size(), 2u) << "the voice's take was not recorded";
    const Sound tone = voice(kRate);
    const size_t regionFrames = soundOf(takes.front()).frames();
    ASSERT_GE(regionFrames, tone.frames());
    for (const fs::path &take : takes) {
        Sound mono{kRate, 1, std::vector<float>(regionFrames)};
        for (size_t i = 0; i < tone.frames(); ++i) mono.samples[i] = tone.samples[2 * i];
        ASSERT_TRUE(writeSound(take, mono));
    }

    std::vector<std::string> facts = runScript("route");
    const std::vector<std::string> reopened = runScript("reopen");
    facts.insert(facts.end(), reopened.begin(), reopened.end());
    for (const Expected &fact : kFacts) EXPECT_EQ(restOf(facts, fact.fact), fact.value) << fact.fact << "\n" << allOf(facts);
    for (const char *notes : {"melody notes", "reopened melody notes"}) {
        EXPECT_EQ(restOf(facts, notes), std::to_string(kHeldNotes.size())) << notes;
    }

    const Sound output = ardour_steps::exported(session, folder / "exported.wav", folder / "export.log", regionFrames);
    ASSERT_EQ(output.channels, 2) << textOf(folder / "export.log");
    const std::array<double, kStretches.size()> pitches = pitchesOf(output);
    for (size_t n = 0; n < kStretches.size(); ++n) {
        // The export runs the session faster than real time and drops
        // nothing: within a tenth of a semitone.
        EXPECT_NEAR(pitches[n], kStretches[n].midi, 0.1) << kStretches[n].what;
    }
}

}  // namespace
