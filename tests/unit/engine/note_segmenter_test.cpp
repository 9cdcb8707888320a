// The note segmenter: first on made-up decision streams, where each rule can
// be seen at work, then on a sung melody through the render with a TUNE rack.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/note_segmenter.h"
#include "tests/support/sung_melody.h"
#include "tests/support/test_signals.h"
#include "tests/unit/engine/tune_test_support.h"

namespace {

// A note with its onset and end in frames from the start of the stream
// (end −1: still sounding).
struct HeardNote {
    int32_t note = 0;
    int32_t velocity = 0;
    int64_t onset = 0;
    int64_t end = -1;
};

// Gathers a call's events into notes, placing each at its frame minus its
// lateness; checks every note-off ends a sounding note.
class NoteCollector {
public:
    // Must run after each call and before the next one begins, because the segmenter's list holds
    // one call's events only. Notes never overlap, so a note-off can only belong to the last note
    // gathered. The return type is void because the fatal assertions need it; when one fails it
    // leaves this method, not the whole test.
    void take(const NoteSegmenter &segmenter, int64_t callStart) {
        for (uint32_t i = 0; i < segmenter.eventCount; ++i) {
            const NoteEvent &event = segmenter.events[i];
            // An event can belong to an earlier call than the one reporting it: with callStart
            // 4096, frame 100 and lateness 2000 it lands at 2196. The 64-bit callStart keeps the
            // sum signed and wide.
            const int64_t at = callStart + event.frame - event.lateness;
            if (event.velocity > 0) {
                notes.push_back({event.note, event.velocity, at, -1});
                continue;
            }
            ASSERT_FALSE(notes.empty());
            ASSERT_EQ(notes.back().note, event.note) << "a note-off for a note not sounding";
            ASSERT_EQ(notes.back().end, -1);
            notes.back().end = at;
        }
    }
    std::vector<HeardNote> notes;
};

// A hop of 192 frames and a minimum of 14 decisions, so the shortest note lasts 14 × 192 = 2688
// frames.
constexpr DecisionTiming kTiming{192, 0, 14};

// A stretch of identical decisions.
struct Stretch {
    int32_t decisions;
    bool voiced;
    float pitch;  // the note is the nearest whole one
};

// Feeds the stretches one decision per 192 frames, in one long call.
std::vector<HeardNote> segment(const std::vector<Stretch> &stretches) {
    // The order is fixed: restart, begin the call, count frames and decide, end the call, and only
    // then read the events.
    NoteSegmenter segmenter;
    noteSegmenterRestart(segmenter);
    noteSegmenterBeginCall(segmenter);
    NoteCollector collector;
    for (const Stretch &stretch : stretches) {
        for (int32_t d = 0; d < stretch.decisions; ++d) {
            // The frames of a hop are counted before its decision, which puts the decision on the
            // last frame of the hop, not on the first of the next.
            for (int32_t f = 0; f < kTiming.hopFrames; ++f) noteSegmenterCountFrame(segmenter);
            // The whole note and the exact pitch both go in: 60.6 rounds to 61, yet the hysteresis
            // can still see how far it lies from 60.
            const NoteDecision decision{stretch.voiced, static_cast<int32_t>(std::lround(stretch.pitch)),
                                        stretch.pitch, 0.1f};
            noteSegmenterDecide(segmenter, decision, kTiming);
        }
    }
    noteSegmenterEndCall(segmenter, segmenter.callFrames);
    // The whole stream was one call, so frames in the call are already frames from the start.
    collector.take(segmenter, 0);
    return collector.notes;
}

struct SegmentCase {
    std::string name;
    std::vector<Stretch> stretches;
    std::vector<int32_t> notes;
};

}  // namespace

TEST(NoteSegmenter, TurnsDecisionStreamsIntoNotes) {
    // Lengths are in decisions and play around the minimum of 14: 13 voiced ones give no note and
    // 14 do, while a gap of 10 is bridged and one of 14 splits the note. In the slide, each
    // passing pitch lasts only 5. Each case that expects notes ends in at least 20 unvoiced
    // decisions, so that the last note gets its end.
    const std::vector<SegmentCase> cases = {
        {"silence", {{200, false, 0}}, {}},
        {"one held note", {{10, false, 0}, {100, true, 60.2f}, {30, false, 0}}, {60}},
        {"a glitch shorter than the minimum is no note",
         {{10, false, 0}, {13, true, 64}, {30, false, 0}}, {}},
        {"a note just long enough", {{10, false, 0}, {14, true, 64}, {30, false, 0}}, {64}},
        {"an octave error inside a note", {{50, true, 57}, {6, true, 69}, {50, true, 57}, {20, false, 0}}, {57}},
        {"a short dropout inside a note", {{50, true, 57}, {10, false, 0}, {50, true, 57}, {20, false, 0}}, {57}},
        {"a dropout as long as the minimum splits the note",
         {{50, true, 57}, {14, false, 0}, {50, true, 57}, {20, false, 0}}, {57, 57}},
        {"legato to another note", {{50, true, 57}, {50, true, 59}, {20, false, 0}}, {57, 59}},
        {"a slide crossing notes too fast to count",
         {{50, true, 52}, {5, true, 53.9f}, {5, true, 55.1f}, {5, true, 56.1f}, {50, true, 57}, {20, false, 0}},
         {52, 57}},
        {"just past the midpoint is within the hysteresis",
         {{50, true, 60.0f}, {50, true, 60.6f}, {20, false, 0}}, {60}},
        {"well past the midpoint moves on", {{50, true, 60.0f}, {50, true, 60.7f}, {20, false, 0}}, {60, 61}},
    };
    for (const SegmentCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<HeardNote> heard = segment(c.stretches);
        std::vector<int32_t> numbers;
        for (const HeardNote &note : heard) {
            numbers.push_back(note.note);
            EXPECT_NE(note.end, -1) << "every note ends";
            EXPECT_GE(note.end - note.onset, 14 * 192) << "no note shorter than the minimum";
        }
        EXPECT_EQ(numbers, c.notes);
    }
}

TEST(NoteSegmenter, PlacesOnsetsAndEnds) {
    // Silence, then a scoop of 5 decisions on 55 before settling on 57:
    // the note begins where the sound began. A legato move to 59 through 3
    // decisions of 58: the change lies in the middle of the passage.
    const std::vector<HeardNote> heard =
        segment({{10, false, 0}, {5, true, 55}, {40, true, 57}, {3, true, 58}, {40, true, 59}, {20, false, 0}});
    // The 5 decisions on 55 are too few for a note of their own, so they go to the 57 that
    // follows.
    ASSERT_EQ(heard.size(), 2u);
    const int64_t hop = 192;
    // The decision after d hops stands for frame (d + 1) × hop − 1.
    EXPECT_EQ(heard[0].note, 57);
    // Ten silent decisions have indices 0 to 9, so the first voiced one is index 10, at frame 11 ×
    // 192 − 1 = 2111.
    EXPECT_EQ(heard[0].onset, 11 * hop - 1);
    // 57 fills indices 15 to 54, which puts its last decision at 10559.
    const int64_t lastOf57 = 55 * hop - 1;
    // 58 takes indices 55 to 57, so 59 starts at index 58, at frame 11327.
    const int64_t firstOf59 = 59 * hop - 1;
    // The passage runs from one hop after the last 57 to the first 59: (10559 + 192 + 11327) / 2 =
    // 11039.
    EXPECT_EQ(heard[0].end, (lastOf57 + hop + firstOf59) / 2);
    EXPECT_EQ(heard[1].onset, heard[0].end);
    // The first silent decision after 59 has index 98, so the end is at 19007, without the wait
    // that confirmed it.
    EXPECT_EQ(heard[1].end, 99 * hop - 1);
}

TEST(NoteSegmenter, VelocityFollowsTheLevel) {
    // Silence gives 1 and not 0, because an event with velocity 0 is a note-off.
    EXPECT_EQ(velocityOfLevel(0.0f), 1);
    EXPECT_EQ(velocityOfLevel(0.001f), 1);  // −60 dBFS
    EXPECT_EQ(velocityOfLevel(1.0f), 127);
    EXPECT_EQ(velocityOfLevel(2.0f), 127);
    EXPECT_EQ(velocityOfLevel(0.0631f), 64);  // −24 dBFS
}

TEST(NoteSegmenter, ARestartSendsTheNoteOffInTheNextCall) {
    NoteSegmenter segmenter;
    noteSegmenterRestart(segmenter);
    noteSegmenterBeginCall(segmenter);
    // Thirty decisions are well over the minimum, so the note has begun, and nothing has ended it:
    // one event, a note-on.
    for (int32_t d = 0; d < 30; ++d) {
        for (int32_t f = 0; f < 192; ++f) noteSegmenterCountFrame(segmenter);
        noteSegmenterDecide(segmenter, {true, 62, 62.0f, 0.1f}, kTiming);
    }
    noteSegmenterEndCall(segmenter, segmenter.callFrames);
    ASSERT_EQ(segmenter.eventCount, 1u);
    EXPECT_EQ(segmenter.sounding, 62);

    // Restarting with a note open must not lose its note-off, or the receiver would keep the note
    // hanging. It waits for the next call, as no call is open now.
    noteSegmenterRestart(segmenter);
    noteSegmenterBeginCall(segmenter);
    ASSERT_EQ(segmenter.eventCount, 1u);
    EXPECT_EQ(segmenter.events[0].frame, 0u);
    EXPECT_EQ(segmenter.events[0].note, 62);
    EXPECT_EQ(segmenter.events[0].velocity, 0);
    noteSegmenterEndCall(segmenter, 64);
    noteSegmenterBeginCall(segmenter);
    EXPECT_EQ(segmenter.eventCount, 0u) << "sent once";
}

namespace {

class NoteRenderTest : public TuneEngineTest {
protected:
    // Renders a mono voice on both sides in blocks of `block`, with TUNE
    // alone, and gathers the notes.
    std::vector<HeardNote> notesOf(const std::vector<float> &voice, size_t block) {
        setRack({RackKind::Tune});
        // Each run starts from a new state, initialized at the current rate, so tests may change
        // rate or settings between runs and compare the results.
        state = EngineState{};
        engineInit(state, rate, 4096);
        StereoSignal signal{voice, voice};
        NoteCollector collector;
        for (size_t start = 0; start < voice.size(); start += block) {
            const auto n = static_cast<uint32_t>(std::min(block, voice.size() - start));
            renderCycle(state, processWideBlock(), signal.left.data() + start,
                        signal.right.data() + start, n, rate);
            // state.notes describes the call just made, so it is read before the next renderCycle
            // replaces it.
            collector.take(state.notes, static_cast<int64_t>(start));
        }
        return collector.notes;
    }
};

}  // namespace

TEST_F(NoteRenderTest, SungMelodyGivesItsNotes) {
    for (const double sessionRate : {44100.0, 96000.0}) {
        SCOPED_TRACE(sessionRate);
        rate = sessionRate;
        const SungMelody melody = makeSungMelody(rate);
        const std::vector<HeardNote> heard = notesOf(melody.samples, 512);

        // A heard note matches a sung one with the same number whose onset
        // lies within 50 ms; each sung note is matched at most once.
        const auto tolerance = static_cast<int64_t>(0.05 * rate);
        // Marks sung notes already matched, so that two heard fragments of one note cannot both
        // count as right.
        std::vector<bool> used(melody.notes.size(), false);
        size_t matched = 0;
        for (const HeardNote &note : heard) {
            for (size_t i = 0; i < melody.notes.size(); ++i) {
                const auto onset = static_cast<int64_t>(melody.notes[i].onsetSeconds * rate);
                if (!used[i] && melody.notes[i].note == note.note &&
                    std::llabs(onset - note.onset) <= tolerance) {
                    used[i] = true;
                    ++matched;
                    break;
                }
            }
        }
        // Precision falls with extra notes and recall with missed ones. Hearing nothing counts as
        // precision 0 instead of dividing by zero.
        const double precision = heard.empty() ? 0.0 : static_cast<double>(matched) / static_cast<double>(heard.size());
        const double recall = static_cast<double>(matched) / static_cast<double>(melody.notes.size());
        EXPECT_GE(precision, 0.95);
        EXPECT_GE(recall, 0.95);
        for (const HeardNote &note : heard) {
            ASSERT_NE(note.end, -1);
            EXPECT_GE(static_cast<double>(note.end - note.onset), kMinimumNoteSeconds * rate);
        }
    }
}

TEST_F(NoteRenderTest, BlockSizeChangesNoNote) {
    const SungMelody melody = makeSungMelody(rate);
    // The first six seconds at the fixture's default rate; the melody has to be at least that
    // long.
    const std::vector<float> voice(melody.samples.begin(), melody.samples.begin() + 6 * 44100);
    const std::vector<HeardNote> reference = notesOf(voice, 4096);
    ASSERT_FALSE(reference.empty());
    // With one frame per call, nearly every onset is recognised in a later call than it belongs
    // to, so only the lateness can put it in the same place.
    for (const size_t block : {1u, 64u, 333u}) {
        SCOPED_TRACE(block);
        const std::vector<HeardNote> heard = notesOf(voice, block);
        ASSERT_EQ(heard.size(), reference.size());
        for (size_t i = 0; i < heard.size(); ++i) {
            EXPECT_EQ(heard[i].note, reference[i].note);
            EXPECT_EQ(heard[i].onset, reference[i].onset);
            EXPECT_EQ(heard[i].end, reference[i].end);
            EXPECT_EQ(heard[i].velocity, reference[i].velocity);
        }
    }
}

TEST_F(NoteRenderTest, TranspositionMovesTheNotes) {
    const std::vector<float> voice = sineWave(220.0, rate, 22050, 0.3f);  // A3, on the scale
    // 220 Hz is MIDI note 57; an octave down makes it 45.
    EXPECT_EQ(notesOf(voice, 512).front().note, 57);
    gDsp.transposeSt = -12.0f;
    EXPECT_EQ(notesOf(voice, 512).front().note, 45);
}

TEST_F(NoteRenderTest, NoNotesWithoutTheTracker) {
    const std::vector<float> voice = sineWave(220.0, rate, 44100, 0.3f);
    setRack({RackKind::Comp, RackKind::Reverb});
    engineInit(state, rate, 4096);
    StereoSignal signal{voice, voice};
    render(signal);
    // This counts the last call's events; sounding shows that no note was left open by an earlier
    // one.
    EXPECT_EQ(state.notes.eventCount, 0u);
    EXPECT_EQ(state.notes.sounding, -1);
}

TEST_F(NoteRenderTest, TakingTuneOutOfTheRackEndsTheNote) {
    const std::vector<float> voice = sineWave(220.0, rate, 22050, 0.3f);
    // The tone lasts to the end of the voice, and notesOf leaves the state as it was after the
    // last block, so the next call continues with an open note.
    ASSERT_EQ(notesOf(voice, 512).back().end, -1) << "still sounding";
    setRack({RackKind::Comp});
    std::vector<float> left(512, 0.0f);
    std::vector<float> right(512, 0.0f);
    renderCycle(state, processWideBlock(), left.data(), right.data(), 512, rate);
    ASSERT_EQ(state.notes.eventCount, 1u);
    EXPECT_EQ(state.notes.events[0].note, 57);
    EXPECT_EQ(state.notes.events[0].velocity, 0);
}
