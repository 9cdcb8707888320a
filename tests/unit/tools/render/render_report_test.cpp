// The renderer's closing summary: levels that survive strange input, where
// the output clipped, the notes sent with the pitch sung, and why none were.
#include "tools/render/render_report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// Feeds small hand-made sounds, notes and meter readings to the report code and compares counts,
// levels and exact phrases of the summary. The meter and the clip finder are tested alone first;
// the summary tests then build a SessionResult with resultWith(), add notes or readings where
// needed, and search the text from renderSummary(). Sample rates of 1000 and 1024 are chosen so
// that frames turn into seconds by easy sums.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Power is averaged over both channels and then over the frames. In the first case frame 0 gives
// (0.25 + 0.25) / 2 = 0.25 and frame 1, its NaN taken as 0, gives 0.125. The bad samples still
// count as frames: in the second case only the third frame has any power, 0.25, and it is divided
// by 3.
TEST(LevelMeter, SamplesThatAreNoNumberCountAsSilence) {
    struct Case {
        std::vector<float> left, right;
        float peak;
        double meanPower;
        size_t nonFinite;
    };
    // More than eight frames too, so that the lanes and the tail both see them.
    const Case cases[] = {
        {{0.5f, kNaN}, {-0.5f, 0.5f}, 0.5f, (0.25 + 0.125) / 2, 1},
        {{kInfinity, -kInfinity, 0.5f}, {kNaN, 0.0f, 0.5f}, 0.5f, 0.25 / 3, 3},
        {std::vector<float>(11, 0.25f), std::vector<float>(11, kNaN), 0.25f, 0.03125, 11},
        {{0.0f, 0.0f}, {0.0f, 0.0f}, 0.0f, 0.0, 0},
    };
    for (const Case &c : cases) {
        LevelMeter meter;
        meter.add(c.left.data(), c.right.data(), c.left.size());
        EXPECT_EQ(meter.peak, c.peak);
        EXPECT_EQ(meter.nonFinite, c.nonFinite);
        EXPECT_NEAR(meter.sumPower / static_cast<double>(meter.frames), c.meanPower, 1e-7);
        // Holds for the silent case as well, where the mean power is 0.
        EXPECT_FALSE(std::isnan(meter.rmsDb()));
    }
}

// Samples are counted, not frames: three on the left and two on the right make 5, with frame 1
// counted twice. 0.999 is below full scale, and the last -1.0 lies beyond the first eight frames.
TEST(LevelMeter, CountsSamplesAtFullScaleInEitherChannel) {
    const std::vector<float> left{1.0f, -1.0f, 0.999f, 0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, -1.0f};
    const std::vector<float> right{0.0f, -1.0f, 0.0f, 1.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    LevelMeter meter;
    meter.add(left.data(), right.data(), left.size());
    EXPECT_EQ(meter.fullScale, 5u);
}

TEST(ClipPlaces, NearbyClipsAreOnePlaceAndTheFirstFewAreKept) {
    constexpr double kRate = 1000.0;
    ClipPlaces places;
    // Each block is 100 frames, 0.1 s at this rate. Only the right channel clips, and at the
    // negative end, so a finder that looked at the left or at positive peaks alone would find
    // nothing.
    const auto block = [&](double startSeconds, std::vector<size_t> clippedFrames) {
        std::vector<float> left(100, 0.1f), right(100, 0.1f);
        for (const size_t frame : clippedFrames) right[frame] = -1.0f;
        places.add(left.data(), right.data(), left.size(), startSeconds, kRate);
    };
    block(0.0, {10, 20});       // 0.010 s and 0.020 s: one place
    block(0.1, {50});           // 0.150 s: within a quarter second of the last, the same place
    block(1.0, {0});            // 1.000 s: a second place
    // Seven more places, a second apart, at frame 99 of their blocks: with the two before them
    // that makes 9, the first of the seven at 2 + 99 / 1000 = 2.099 s. The count goes on even for
    // places whose start is not kept.
    for (int i = 2; i < 9; ++i) block(static_cast<double>(i), {99});
    EXPECT_EQ(places.count, 9u);
    EXPECT_DOUBLE_EQ(places.starts[0], 0.010);
    EXPECT_DOUBLE_EQ(places.starts[1], 1.000);
    EXPECT_DOUBLE_EQ(places.starts[2], 2.099);
}

// The same vector serves as left and right, so one bad or clipped value counts as two samples. The
// rate is set before the clip finder uses it. Notes and meter readings stay empty, which the
// summary takes as nothing heard.
SessionResult resultWith(const std::vector<float> &input, const std::vector<float> &output) {
    SessionResult result;
    result.sampleRate = 1000.0;
    result.frames = input.size();
    result.input.add(input.data(), input.data(), input.size());
    result.output.add(output.data(), output.data(), output.size());
    result.clipPlaces.add(output.data(), output.data(), output.size(), 0.0, result.sampleRate);
    return result;
}

TEST(RenderSummary, SaysWhyNoPitchWasTrackedAndWarnsOfWhatWentWrong) {
    struct Case {
        const char *what;
        std::vector<float> input, output;
        bool tuneInRack;
        std::vector<const char *> mentions;
        std::vector<const char *> absent;
    };
    // Two clipped frames in both channels give the 4 samples, and since they are neighbours, 1
    // place. In the NaN case the mean power is (0.25 + 0 + 0.25) / 3 = 0.167, which is -7.8 dB:
    // the bad frame lowers the level but does not wreck it.
    const Case cases[] = {
        {"silent input", {0, 0, 0}, {0, 0, 0}, true, {"notes: none, the input is silent"}, {"TUNE", "warning"}},
        {"silent input, no TUNE", {0, 0}, {0, 0}, false, {"the input is silent"}, {"TUNE"}},
        {"no TUNE", {0.5f, 0.25f}, {0.5f, 0.25f}, false, {"notes: none heard (TUNE is not in the rack)"}, {}},
        {"TUNE heard nothing", {0.5f, 0.25f}, {0.5f, 0.25f}, true, {"notes: none heard"}, {"TUNE", "silent"}},
        {"clipped", {0.5f, 0.9f, 0.9f}, {0.5f, 1.0f, -1.0f}, true,
         {"warning: 4 samples clipped at full scale, in 1 place: at 0.00 s"}, {}},
        {"a NaN", {0.5f, kNaN, 0.5f}, {0.5f, 0.0f, 0.5f}, true,
         {"warning: 2 samples of the input were not a number or infinite, and treated as silence",
          "RMS -7.8 dBFS"},
         {"-120"}},
    };
    for (const Case &c : cases) {
        const std::string summary = renderSummary(resultWith(c.input, c.output), c.tuneInRack);
        for (const char *mention : c.mentions) EXPECT_NE(summary.find(mention), std::string::npos) << c.what << ":\n" << summary;
        for (const char *absent : c.absent) EXPECT_EQ(summary.find(absent), std::string::npos) << c.what << ":\n" << summary;
    }
}

// The rounded note and the exact pitch can name different notes: 52.6 is stored as note 53, though
// it belongs to an E3 (52) sung sharp.
MeterFrame readingAt(double seconds, float sungMidi) {
    MeterFrame frame;
    frame.seconds = seconds;
    frame.meters.noteMidi = static_cast<int32_t>(std::lround(sungMidi));
    frame.meters.rawMidi = sungMidi;
    return frame;
}

// The notes are those the plug-in sent (transposed, as --midi writes them);
// the pitch sung is the mean of the readings within each.
TEST(RenderSummary, ListsTheNotesSentWithThePitchSung) {
    SessionResult result = resultWith(std::vector<float>(3000, 0.5f), std::vector<float>(3000, 0.5f));
    // E3 sung 40 cents sharp (the readings within it), sent an octave up;
    // then G3, sent as G4, with no reading inside it (a render call longer
    // than the note).
    result.notes.notes = {{64, 100, 500, 1200}, {67, 90, 1300, 1400}};
    // The first note lasts from 0.5 to 1.2 s, so only 52.2 and 52.6 fall within it: their mean is
    // 52.4, E3 +40 cents. The readings at 0.2 and 1.5 s lie outside both notes and must not shift
    // that mean.
    result.meters = {readingAt(0.2, 52.1f), readingAt(0.6, 52.2f), readingAt(1.0, 52.6f), readingAt(1.5, 55.0f)};
    const std::string summary = renderSummary(result, true);
    for (const char *mention : {"notes heard -> sent (2):", "0.50 s  E3 +40 cents -> E4",
                                "1.30 s  (no reading within it at this --block) -> G4"}) {
        EXPECT_NE(summary.find(mention), std::string::npos) << mention << "\n" << summary;
    }
}

// A heard note was aimed at MIDI when notes were held over more than half of
// it; overlapping held notes count once.
TEST(TargetsFromMidi, AHeardNoteIsAimedAtMidiWhenNotesWereHeldOverMostOfIt) {
    constexpr double kRate = 1024.0;  // quarter seconds are whole frames, the sums exact
    struct Case {
        const char *what;
        std::vector<MidiInputNote> held;
        int64_t onset, end;  // of the heard note, in frames
        bool aimed;
    };
    const std::vector<MidiInputNote> two{{0.0, 1.0, 0, 60}, {1.25, 1.5, 0, 62}};
    const std::vector<MidiInputNote> stacked{{0.0, 1.0, 0, 60}, {0.5, 1.0, 3, 64}};
    // In frames, `two` is held over 0 to 1024 and 1280 to 1536. From 768 to 1792 that covers 256 +
    // 256 of 1024, exactly half and not enough; up to 1536 it covers 512 of 768. In `stacked`, 512
    // of 1152 frames are held, and only counting the overlap twice would pass the half. A note
    // without length has no share to measure, so what counts is whether its onset lies within a
    // held note.
    const Case cases[] = {
        {"within a held note", two, 0, 768, true},
        {"held over exactly half, in two pieces", two, 768, 1792, false},
        {"held over two thirds, in two pieces", two, 768, 1536, true},
        {"two notes held at once count once", stacked, 512, 1664, false},
        {"no length, at a held note", two, 512, 512, true},
        {"no length, between the held notes", two, 1152, 1152, false},
        {"nothing held", {}, 0, 768, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(heardNoteAimedAtMidi({60, 100, c.onset, c.end}, c.held, kRate), c.aimed) << c.what;
    }
}

TEST(TargetsFromMidi, TheSummarySaysWhereTheTargetsCameFrom) {
    SessionResult result = resultWith(std::vector<float>(3000, 0.5f), std::vector<float>(3000, 0.5f));
    result.notes.notes = {{60, 100, 0, 900}, {64, 100, 1000, 1900}, {67, 100, 2000, 2900}};
    result.meters = {readingAt(0.5, 60.0f), readingAt(1.5, 64.0f), readingAt(2.5, 67.0f)};
    struct Case {
        const char *what;
        std::optional<int> channel;
        std::vector<MidiInputNote> held;
        std::vector<const char *> mentions;
    };
    // In the first case the heard notes last 0.9 s each: the first is covered wholly, the second
    // for 0.3 s, the third not at all, as its MIDI note starts at 2.95 s, after the end at 2.9 s.
    // In the second case the input ends at 3.0 s, and a note starting exactly there already counts
    // as after it. Channels are stored from 0 and printed from 1.
    const Case cases[] = {
        {"two of three aimed",
         {},
         {{0.0, 1.0, 0, 60}, {1.0, 1.3, 0, 69}, {2.95, 3.5, 0, 60}},
         {"  deepest gain reduction: 0.0 dB\n  targets: 3 notes from song.mid (all channels), C4 to A4; "
          "1 of 3 heard notes were aimed at a MIDI note, 2 by key and scale\n",
          "0.00 s  C4 +0 cents -> C4 (MIDI)\n", "1.00 s  E4 +0 cents -> E4\n", "2.00 s  G4 +0 cents -> G4\n"}},
        {"one channel, one pitch, notes after the end",
         2,
         {{0.0, 3.0, 2, 62}, {3.0, 3.5, 2, 62}, {4.0, 4.5, 2, 62}},
         {"targets: 3 notes from song.mid (channel 3), all D4, 2 of them after the input's end; "
          "3 of 3 heard notes were aimed at a MIDI note, 0 by key and scale\n"}},
        {"no notes on the channel", 9, {}, {"targets: no notes in song.mid (channel 10): key and scale decided every note\n"}},
    };
    for (const Case &c : cases) {
        TargetMidi targets{"song.mid", c.channel, {}};
        targets.input.notes = c.held;
        const std::string summary = renderSummary(result, true, &targets);
        for (const char *mention : c.mentions) {
            EXPECT_NE(summary.find(mention), std::string::npos) << c.what << ": " << mention << "\n" << summary;
        }
    }

    SessionResult unheard = resultWith({0.5f, 0.5f}, {0.5f, 0.5f});
    TargetMidi one{"one.mid", {}, {}};
    one.input.notes = {{0.0, 1.0, 0, 60}};
    // The searched text runs across a line break, so it also fixes that the targets line comes
    // directly before the notes line.
    EXPECT_NE(renderSummary(unheard, false, &one)
                  .find("targets: 1 note from one.mid (all channels), all C4; no notes were heard\n  notes: none heard (TUNE"),
              std::string::npos)
        << renderSummary(unheard, false, &one);

    // The same result is used again with one refused message, which also checks the singular
    // wording; 0.004 s is printed as 0.00.
    unheard.refusedMidi = 1;
    unheard.firstRefusedMidiSeconds = 0.004;
    EXPECT_NE(renderSummary(unheard, true, &one)
                  .find("  warning: the plug-in refused 1 MIDI message, more than it takes in one render call (the "
                        "first at 0.00 s); a smaller --block puts fewer in each call\n"),
              std::string::npos)
        << renderSummary(unheard, true, &one);
}

}  // namespace
