// The loop a singer runs with orvelin-render: a melody sung with wrong notes
// comes out on the right ones when the melody is given with --target-midi,
// and not by key and scale alone; and the notes --midi writes, with one
// changed in the file, come back with exactly that note moved.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/pitch_measure.h"
#include "tests/support/sound_file.h"
#include "tests/support/sung_melody.h"
#include "tests/unit/tools/render/render_program.h"
#include "tools/render/midi_file.h"
#include "tools/render/midi_input_file.h"

namespace {

using namespace render_program;

constexpr double kRate = 44100.0;

class TargetMidiLoop : public RenderCli {
protected:
    std::vector<float> renderedLeft(const std::string &arguments) {
        const ProgramRun run = runRender(arguments);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        lastSummary = run.output;
        const Sound sound = soundOf(at("out.wav"));
        std::vector<float> left;
        for (size_t i = 0; i < sound.samples.size(); i += static_cast<size_t>(sound.channels)) {
            left.push_back(sound.samples[i]);
        }
        return left;
    }

    std::string lastSummary;
};

TEST_F(TargetMidiLoop, AMelodyInAFilePutsWrongNotesRight) {
    const SungMelody melody = makeSungMelodyWithWrongNotes(kRate);
    ASSERT_TRUE(writeSound(at("sung.wav"), Sound{static_cast<int>(kRate), 1, melody.samples}, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    std::vector<MidiNote> notes;
    for (const SungMelodyNote &note : melody.notes) {
        notes.push_back({note.intended, 100, static_cast<int64_t>(note.startSeconds * kRate),
                         static_cast<int64_t>(note.endSeconds * kRate)});
    }
    std::ofstream(at("melody.mid"), std::ios::binary) << standardMidiFile(notes, kRate, MidiFileTiming{});

    const std::vector<float> fixed = renderedLeft(at("sung.wav") + " -o " + at("out.wav") + " --rack TUNE --target-midi " + at("melody.mid"));
    EXPECT_NE(lastSummary.find("melody.mid"), std::string::npos) << lastSummary;
    const std::vector<float> scaleOnly = renderedLeft(at("sung.wav") + " -o " + at("out.wav") + " --rack TUNE");
    int judged = 0, wrong = 0;
    for (size_t i = 0; i < melody.notes.size(); ++i) {
        const SungMelodyNote &note = melody.notes[i];
        SCOPED_TRACE(::testing::Message() << "note " << i << " at " << note.onsetSeconds << " s");
        const std::optional<double> share = shareOnNote(fixed, kRate, note, note.intended);
        if (!share) continue;
        ++judged;
        EXPECT_GE(*share, 0.95);
        if (note.note != note.intended) {
            ++wrong;
            EXPECT_LE(*shareOnNote(scaleOnly, kRate, note, note.intended), 0.05) << "the scale alone keeps it wrong";
        }
    }
    EXPECT_GE(judged, 35);
    EXPECT_GE(wrong, 8);
}

std::vector<MidiInputNote> notesOf(const std::string &path) { return readMidiInputFile(path, std::nullopt).notes; }

TEST_F(TargetMidiLoop, ANoteChangedInTheHeardNotesMovesExactlyThatNote) {
    // Debian's Python, which python3-mido installs into.
    const std::string python = "/usr/bin/python3";
    if (std::system((python + " -c 'import mido' > /dev/null 2>&1").c_str()) != 0) {
        GTEST_SKIP() << "python3-mido is not installed";
    }
    ASSERT_EQ(runRender("-o " + at("first.wav") + " --midi " + at("heard.mid")).exitCode, 0);
    const std::vector<MidiInputNote> heard = notesOf(at("heard.mid"));
    ASSERT_GE(heard.size(), 6u);

    // A note two semitones up, changed with mido as a user would: the first
    // one that then differs from both its neighbours (were it the same as
    // one, the two would be sung as one note).
    size_t changed = 1;
    while (changed + 1 < heard.size() && (heard[changed].note + 2 == heard[changed - 1].note ||
                                           heard[changed].note + 2 == heard[changed + 1].note)) {
        ++changed;
    }
    ASSERT_LT(changed + 1, heard.size());
    const std::string script =
        "import mido, sys\n"
        "f = mido.MidiFile(sys.argv[1])\n"
        "for track in f.tracks:\n"
        "    notes = [m for m in track if m.type in ('note_on', 'note_off')]\n"
        "    if notes:\n"
        "        notes[2 * " + std::to_string(changed) + "].note += 2\n"
        "        notes[2 * " + std::to_string(changed) + " + 1].note += 2\n"
        "f.save(sys.argv[2])\n";
    std::ofstream(at("change.py")) << script;
    ASSERT_EQ(std::system((python + " " + at("change.py") + " " + at("heard.mid") + " " + at("fixed.mid")).c_str()), 0);

    const ProgramRun run = runRender("-o " + at("second.wav") + " --target-midi " + at("fixed.mid") + " --midi " + at("again.mid"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::vector<MidiInputNote> again = notesOf(at("again.mid"));
    ASSERT_EQ(again.size(), heard.size());
    for (size_t i = 0; i < heard.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(again[i].note, heard[i].note + (i == changed ? 2 : 0));
        EXPECT_NEAR(again[i].start, heard[i].start, 0.03);
        EXPECT_NEAR(again[i].end, heard[i].end, 0.03);
    }
}

}  // namespace
