// orvelin-render end to end: the real program on generated sound files.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>

#include <filesystem>
#include <limits>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/render/sound_file.h"
#include "tests/unit/tools/render/render_program.h"

using namespace render_program;
namespace fs = std::filesystem;

// Apart from the clamp to -1…1, bypass must hand on the samples untouched, so exact comparison
// holds: 1.5 becomes 1.0, -3.0 becomes -1.0 and 0.25 stays. Five frames do not divide evenly by
// --block 2, so the odd last frame is covered too.
TEST_F(RenderCli, BypassGivesTheInputClamped) {
    const StereoAudio loud{44100.0, {0.5f, 1.5f, -3.0f, 0.25f, 0.0f}, {-0.5f, 2.0f, 0.75f, -1.0f, 1.0f}};
    std::string error;
    // The input has to be a float file: PCM cannot hold 1.5 or -3.0, and the overshoots would be
    // lost before the program saw them.
    ASSERT_TRUE(writeFloatWav(at("loud.wav"), loud, error)) << error;
    const ProgramRun run = runRender(at("loud.wav") + " --set bypass=true --block 2");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    StereoAudio out;
    ASSERT_TRUE(readSoundFile(at("loud-orvelin.wav"), out, error)) << error;
    EXPECT_EQ(out.left, (std::vector<float>{0.5f, 1.0f, -1.0f, 0.25f, 0.0f}));
    EXPECT_EQ(out.right, (std::vector<float>{-0.5f, 1.0f, 0.75f, -1.0f, 1.0f}));
}

TEST_F(RenderCli, DefaultRackChangesTheSoundAndReportsIt) {
    writeFile(at("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 22050);
    const ProgramRun run = runRender(at("in.wav") + " -o " + at("out.wav") + " --meters " + at("m.jsonl") +
                              " --plot " + at("p.svg"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("real time"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("deepest gain reduction"), std::string::npos);
    StereoAudio in;
    StereoAudio out;
    std::string error;
    ASSERT_TRUE(readSoundFile(at("in.wav"), in, error));
    ASSERT_TRUE(readSoundFile(at("out.wav"), out, error));
    // No frames are added for a tail or latency. Vectors of unequal length would also pass for
    // changed sound in the next check.
    ASSERT_EQ(out.frames(), in.frames());
    EXPECT_NE(out.left, in.left);
    EXPECT_TRUE(fs::file_size(at("p.svg")) > 1000);
    // One meter line per render call of 512 frames.
    std::ifstream lines(at("m.jsonl"));
    int count = 0;
    for (std::string line; std::getline(lines, line);) ++count;
    // Rounds up, because a partial last block still writes a line: 43 full blocks hold 22016
    // frames, the remaining 34 take one more, and (22050 + 511) / 512 gives 44.
    EXPECT_EQ(count, (22050 + 511) / 512);
}

TEST_F(RenderCli, ReadsMonoAndFlacAndKeepsTheRate) {
    struct Case {
        const char *name;
        int format;
        int channels;
        double rate;
    };
    const Case cases[] = {
        {"mono.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, 48000.0},
        {"stereo.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44100.0},
        {"mono.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 22050.0},
    };
    for (const Case &c : cases) {
        writeFile(at(c.name), c.format, c.channels, 9000, c.rate);
        const ProgramRun run = runRender(at(c.name) + " -o " + at("out.wav") + " --set bypass=true");
        ASSERT_EQ(run.exitCode, 0) << c.name << ": " << run.output;
        StereoAudio out;
        std::string error;
        ASSERT_TRUE(readSoundFile(at("out.wav"), out, error));
        EXPECT_EQ(out.sampleRate, c.rate) << c.name;
        EXPECT_EQ(out.frames(), 9000u) << c.name;
        // A mono file is spread to both channels, so the two must match sample for sample. Stereo
        // files carry no such promise.
        if (c.channels == 1) {
            EXPECT_EQ(out.left, out.right) << c.name;
        }
    }
}

namespace {

// One note, C3 on channel 1, held for 8 s at 120 BPM: over the whole demo phrase.
void writeHeldC3(const std::string &path) {
    // The length 35 is needed because the bytes contain zeros: a std::string built from the bare
    // literal would end at the first one. The stream is a temporary, closed at the end of this
    // statement, before any program run reads the file.
    std::ofstream(path, std::ios::binary) << std::string("MThd\0\0\0\x06\0\0\0\x01\x01\xe0"
                                                         "MTrk\0\0\0\x0d\0\x90\x30\x64\xbc\0\x80\x30\0\0\xff\x2f\0",
                                                         35);
}

}  // namespace

TEST_F(RenderCli, FailuresAreClearAndLeaveNoOutput) {
    writeFile(at("six.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 6, 1000);
    writeHeldC3(at("c3.mid"));
    writeFile(at("empty.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 0);
    writeFile(at("ok.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 1000);
    {
        // The inner scope closes the stream before the first run. The file serves twice below: as
        // an unreadable sound file and as a --target-midi file without an MThd header.
        std::ofstream truncated(at("junk.wav"));
        truncated << "RIFF\x10\x00\x00\x00WAVEfmt ";
    }
    struct Case {
        std::string arguments;
        int exitCode;
        std::string mention;
    };
    // In this table exit code 2 marks words refused while the options are checked, which includes
    // reading the --target-midi file; 1 marks trouble found after that. The pair '' has to arrive
    // as an empty argument.
    const Case cases[] = {
        {at("missing.wav") + " -o " + at("out.wav"), 1, "cannot read"},
        {folder.string() + " -o " + at("out.wav"), 1, "is a folder, not a sound file"},
        {at("junk.wav") + " -o " + at("out.wav"), 1, "cannot read"},
        {at("six.wav") + " -o " + at("out.wav"), 1, "6 channels"},
        {at("empty.wav") + " -o " + at("out.wav"), 1, "no audio"},
        {at("ok.wav") + " -o " + at("no/such/folder/out.wav"), 1, "not writable"},
        {at("ok.wav") + " -o " + folder.string(), 1, "it is a folder; give a file name"},
        {at("ok.wav") + " -o ''", 2, "-o was given an empty name"},
        {at("ok.wav") + " -o " + at("out.mp4"), 2, "cannot write .mp4 files; the extensions that work are"},
        {at("ok.wav") + " -o " + at("out.wav") + " --set nope=1", 2, "valid keys"},
        {at("ok.wav") + " -o " + at("out.wav") + " --bogus", 2, "unknown option"},
        {at("ok.wav") + " -o " + at("out.wav") + " --bundle " + at("nothing"), 1, "Info.plist"},
        {at("ok.wav") + " -o " + at("out.wav") + " --target-midi " + at("junk.wav"), 2,
         "--target-midi " + at("junk.wav") + ": not a Standard MIDI File (no MThd header)"},
        {at("ok.wav") + " -o " + at("out.wav") + " --target-channel 3", 2, "give --target-midi FILE.mid too"},
        {at("ok.wav") + " -o " + at("out.wav") + " --target-midi " + at("c3.mid") + " --midi " + at("c3.mid"), 1,
         "--midi " + at("c3.mid") + " is the same file as --target-midi"},
    };
    // The cases share out.wav and nothing clears it in between, so one case that writes it can
    // make later ones fail as well.
    for (const Case &c : cases) {
        const ProgramRun run = runRender(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments << "\n" << run.output;
        EXPECT_NE(run.output.find(c.mention), std::string::npos) << run.output;
        EXPECT_FALSE(fs::exists(at("out.wav"))) << c.arguments;
    }
    // Nothing half-written is left in the folder either.
    for (const auto &entry : fs::directory_iterator(folder)) {
        // The whole path is searched, not just the file name, so the test folder's own path must
        // not contain .part.
        EXPECT_EQ(entry.path().string().find(".part"), std::string::npos) << entry.path();
    }
}

TEST_F(RenderCli, SummaryWarnsOfClippingAndOfInputThatIsNoNumber) {
    // The expected levels follow from these samples: a peak of 1.5 is 20 · log10(1.5) = 3.5 dBFS,
    // and a steady 0.5 is -6.0 dBFS RMS, which a few odd samples among 88200 do not shift at one
    // decimal.
    StereoAudio strange{44100.0, std::vector<float>(44100, 0.5f), std::vector<float>(44100, 0.5f)};
    // One bad sample in each channel gives the count of 2. Treated as silence, the infinity adds
    // nothing to the peak or to the clipped samples, which stay at 3.
    strange.left[100] = std::numeric_limits<float>::quiet_NaN();
    strange.right[200] = std::numeric_limits<float>::infinity();
    // Neighbouring samples count as one place: 1000 and 1001 are both at 0.02 s, and 30000 / 44100
    // is 0.68 s, so three samples make two places.
    for (const size_t i : {1000, 1001, 30000}) strange.left[i] = 1.5f;
    std::string error;
    ASSERT_TRUE(writeFloatWav(at("strange.wav"), strange, error)) << error;
    const ProgramRun run = runRender(at("strange.wav") + " --set bypass=true --rack COMP");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    for (const char *mention : {"input:  peak 3.5 dBFS, RMS -6.0 dBFS",
                                "warning: 2 samples of the input were not a number or infinite, and treated as silence",
                                "warning: 3 samples clipped at full scale, in 2 places: at 0.02 s, 0.68 s",
                                "notes: none heard (TUNE is not in the rack)"}) {
        EXPECT_NE(run.output.find(mention), std::string::npos) << mention << "\n" << run.output;
    }

    // Here the default rack does hold TUNE, so silence alone explains the missing notes and the
    // module must not be blamed.
    writeFile(at("silent.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 4410, 44100.0, 0.0f);
    const ProgramRun silent = runRender(at("silent.wav"));
    ASSERT_EQ(silent.exitCode, 0) << silent.output;
    EXPECT_NE(silent.output.find("notes: none, the input is silent"), std::string::npos) << silent.output;
    EXPECT_EQ(silent.output.find("TUNE"), std::string::npos) << silent.output;
}

// The summary's notes are the ones --midi writes and midi_out sends: the same
// at any block size, and transposed as they are.
TEST_F(RenderCli, SummaryListsTheNotesSentAtAnyBlockSize) {
    // With no input file the demo phrase is rendered. The checks inside are EXPECT, since ASSERT
    // returns nothing and would not compile in a lambda that returns a vector.
    const auto notesOf = [&](const std::string &options) {
        const ProgramRun run = runRender("-o " + at("out.wav") + " " + options);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        std::vector<std::string> notes;
        const size_t list = run.output.find("notes heard -> sent (");
        EXPECT_NE(list, std::string::npos) << run.output;
        std::istringstream lines(run.output.substr(list));
        std::string line;
        // Skips the heading, which itself contains an arrow and would otherwise pass for a note.
        // After it, the first line without an arrow ends the list.
        std::getline(lines, line);
        // "  0.31 s  E3 +33 cents -> E3": the onset and the note sent.
        while (std::getline(lines, line) && line.find(" -> ") != std::string::npos) {
            notes.push_back(line.substr(0, line.find(" s ")) + line.substr(line.find(" -> ")));
        }
        return notes;
    };
    const std::vector<std::string> expected{"      0.31 -> E3", "      1.28 -> G3", "      2.17 -> A3",
                                            "      3.07 -> B3", "      4.45 -> B3", "      5.32 -> A3",
                                            "      6.13 -> G3", "      7.01 -> E3"};
    // Onsets have to be timed inside a block, not at its start: at 48 kHz, 65536 frames last about
    // 1.37 s, longer than the 0.87 s between the notes at 4.45 and 5.32.
    for (const char *block : {"64", "512", "4096", "65536"}) {
        EXPECT_EQ(notesOf(std::string("--block ") + block), expected) << "--block " << block;
    }
    std::vector<std::string> octaveUp = expected;
    // The last character is the octave digit, 3 in each expected note, and 12 semitones raise it
    // by one. The onsets stay, since transposing changes what is sent and not when it was heard.
    for (std::string &note : octaveUp) note.back() = '4';
    EXPECT_EQ(notesOf("--set transposeSt=12"), octaveUp);
}

// --target-midi: the file's notes reach TUNE through the plug-in's MIDI
// call, and the summary says which of the notes heard they aimed.
TEST_F(RenderCli, TargetMidiAimsTheNotesHeard) {
    writeHeldC3(at("c3.mid"));
    const ProgramRun run = runRender("-o " + at("out.wav") + " --target-midi " + at("c3.mid"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("targets: 1 note from " + at("c3.mid") + " (all channels), all C3; "), std::string::npos)
        << run.output;
    // The demo's first note, E3 by key and scale, aimed at the held C3.
    const size_t first = run.output.find("0.31 s  E3");
    ASSERT_NE(first, std::string::npos) << run.output;
    const std::string line = run.output.substr(first, run.output.find('\n', first) - first);
    EXPECT_EQ(line.substr(line.find(" -> ")), " -> C3 (MIDI)") << line;

    // The file's single note is on channel 1, so channel 2 leaves no targets. That is a warning
    // and not a failure: the exit code stays 0 and no note carries the (MIDI) mark.
    const ProgramRun otherChannel =
        runRender("-o " + at("out.wav") + " --target-midi " + at("c3.mid") + " --target-channel 2");
    ASSERT_EQ(otherChannel.exitCode, 0) << otherChannel.output;
    for (const char *mention : {"holds no notes on channel 2: key and scale decide every note",
                                "(channel 2): key and scale decided every note", "0.31 s  E3"}) {
        EXPECT_NE(otherChannel.output.find(mention), std::string::npos) << mention << "\n" << otherChannel.output;
    }
    EXPECT_EQ(otherChannel.output.find("(MIDI)"), std::string::npos) << otherChannel.output;
}

// More messages at one time than the plug-in takes in one render call: the
// render goes on, and the summary says how many were refused.
TEST_F(RenderCli, TargetMidiMessagesThePluginRefusesAreCounted) {
    constexpr int kVolumes = 5000;  // control changes at tick 0, by running status after the first
    std::string track("\0\xb0\x07\x64", 4);
    for (int i = 1; i < kVolumes; ++i) track += std::string("\0\x07\x64", 3);
    track += std::string("\0\xff\x2f\0", 4);
    // Counted once the last event is appended, then written as four bytes, highest first. Here it
    // is 4 + 4999 · 3 + 4 = 15005 bytes, which needs two of the four, so the byte order matters.
    const auto size = static_cast<uint32_t>(track.size());
    std::ofstream(at("dump.mid"), std::ios::binary)
        << std::string("MThd\0\0\0\x06\0\0\0\x01\x01\xe0MTrk", 18) << static_cast<char>(size >> 24)
        << static_cast<char>(size >> 16 & 0xff) << static_cast<char>(size >> 8 & 0xff) << static_cast<char>(size & 0xff)
        << track;
    const ProgramRun run = runRender("-o " + at("out.wav") + " --target-midi " + at("dump.mid"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // The text stops before the number refused, so the plug-in's limit may move without breaking
    // this test, provided 5000 messages are still too many for one call.
    EXPECT_NE(run.output.find("warning: the plug-in refused "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("(the first at 0.00 s); a smaller --block puts fewer in each call"), std::string::npos)
        << run.output;
    EXPECT_TRUE(fs::exists(at("out.wav")));
}

// A rack that leaves the sound alone, wholly or in part, is said so.
TEST_F(RenderCli, SummarySaysWhatTheRackLeavesAlone) {
    writeFile(at("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 4410);
    struct Case {
        const char *rack;
        const char *mention;
    };
    // These strings go onto the command line as they stand, so the quoted pair makes an empty
    // --rack value. NONE must be reported the same way.
    const Case cases[] = {
        {"\"\"", "rack: the rack is empty: the output is the input"},
        {"NONE", "rack: the rack is empty: the output is the input"},
        {"VOX,CHOP", "rack: no module of the rack processes sound (VOX, CHOP only open pages in the editor)"},
        {"TUNE,GUITARRA", "rack: GUITARRA processes no sound (only a page in the editor) and passes it on unchanged"},
    };
    for (const Case &c : cases) {
        const ProgramRun run = runRender(at("in.wav") + " -o " + at("out.wav") + " --rack " + c.rack);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find(c.mention), std::string::npos) << c.rack << "\n" << run.output;
    }
    const ProgramRun full = runRender(at("in.wav") + " -o " + at("out.wav") + " --rack TUNE,COMP");
    EXPECT_EQ(full.output.find("rack:"), std::string::npos) << full.output;
}

// Below 8 kHz the plug-in cannot hear a voice right, and says so; from 8 kHz
// up it is quiet about the rate.
TEST_F(RenderCli, WarnsOfARateTheEngineCannotWorkAt) {
    // The limit itself is allowed: 4000 Hz must warn and 8000 Hz must not. Comparing two truth
    // values checks both with one line, and either run still ends with 0.
    for (const double rate : {4000.0, 8000.0}) {
        writeFile(at("slow.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 4000, rate);
        const ProgramRun run = runRender(at("slow.wav") + " -o " + at("out.wav"));
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.output.find("below the plug-in's lowest rate, 8000 Hz") != std::string::npos, rate < 8000.0)
            << run.output;
    }
}
