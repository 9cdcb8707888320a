// MIDI notes coming in decide the note the voice is tuned to: a held note
// beats key and scale, the newest held note wins, a note an octave away is
// folded to the voice, bends move it, chord mode takes the held notes as the
// scale, and letting go (or the host stopping) returns to key and scale.
// Messages take effect at their frame whatever the block size, and messages
// that hold no note change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "engine/dsp_block.h"
#include "engine/processor.h"
#include "tests/support/sung_melody.h"
#include "tests/unit/engine/tune_test_support.h"

namespace {

// Each test scripts messages, stops and resets at frames counted from the start, and render deals
// them out to the blocks of a Processor before each processorProcess call. The result is judged by
// the pitch heard, by the target published in the live block, or by equality with another render.
// All processors of a test view the fixture's one live block, set to E minor with TUNE alone, so a
// setting changed there reaches the next render. newProcessor gives each render a fresh start,
// without which outputs could not be compared.
constexpr double kRate = 44100.0;
constexpr uint32_t kLargestBlock = 4096;

enum class Step { Message, StopNotes, Reset };

// Something that happens to the processor at a frame from the start.
struct Event {
    uint32_t frame;
    Step step;
    uint8_t status = 0, data1 = 0, data2 = 0;
};

Event noteOn(uint32_t frame, uint8_t key, uint8_t channel = 0) {
    return {frame, Step::Message, static_cast<uint8_t>(0x90 | channel), key, 100};
}
Event noteOff(uint32_t frame, uint8_t key, uint8_t channel = 0) {
    return {frame, Step::Message, static_cast<uint8_t>(0x80 | channel), key, 0};
}
Event controller(uint32_t frame, uint8_t number, uint8_t value) { return {frame, Step::Message, 0xb0, number, value}; }
Event bendTo(uint32_t frame, int value) {
    return {frame, Step::Message, 0xe0, static_cast<uint8_t>(value & 0x7f), static_cast<uint8_t>(value >> 7)};
}

struct Rendered {
    std::vector<float> left, right;
    // Frames here count from the start of the voice, not of the call.
    std::vector<NoteEvent> notes;
};

class NotesInTest : public ::testing::Test {
protected:
    NotesInTest() {
        live.rackSlots[0].kind = static_cast<int32_t>(RackKind::Tune);
        // One slot in use leaves out the compressor and reverb of the default rack, so the output
        // is the tuned voice alone.
        live.rackCount = 1;
        live.dsp.rootKey = 4;  // E minor
        live.dsp.scaleMinor = true;
    }

    std::unique_ptr<Processor> newProcessor() {
        auto processor = std::make_unique<Processor>(live.view());
        processorPrepare(*processor, kRate, kLargestBlock);
        return processor;
    }

    // The voice on both sides, in calls of `block` frames, with the events
    // (in order of frame) handed in at their frames.
    Rendered render(Processor &processor, const std::vector<float> &voice, const std::vector<Event> &events,
                    size_t block) {
        // The outputs start as copies of the voice and are processed in place, the same pointers
        // serving as input and output.
        Rendered out{voice, voice, {}};
        size_t next = 0;
        for (size_t start = 0; start < voice.size(); start += block) {
            const auto n = static_cast<uint32_t>(std::min(block, voice.size() - start));
            // next moves on through the list across blocks, so events must be sorted by frame: a
            // later one in front would hold back those behind it. An event past the end of the
            // voice is not handed in.
            for (; next < events.size() && events[next].frame < start + n; ++next) {
                const Event &e = events[next];
                if (e.step == Step::Message) {
                    // The queue wants frames from the start of the block: frame 20011 in blocks of
                    // 512 falls in the one starting at 19968, at offset 43.
                    processorQueueNoteIn(processor, {static_cast<uint32_t>(e.frame - start), e.status, e.data1, e.data2});
                    continue;
                }
                // A host's call between blocks: what came before it is processed.
                EXPECT_EQ(e.frame, start) << "stops and resets happen between blocks";
                if (e.step == Step::StopNotes) processorStopNotes(processor);
                if (e.step == Step::Reset) processorReset(processor);
            }
            float *l = out.left.data() + start;
            float *r = out.right.data() + start;
            processorProcess(processor, l, r, l, r, n);
            for (uint32_t e = 0; e < processor.notesOutCount; ++e) {
                NoteEvent event = processor.notesOut[e];
                // The event is a copy, so shifting it leaves the processor's own list alone.
                event.frame += static_cast<uint32_t>(start);
                out.notes.push_back(event);
            }
        }
        return out;
    }

    OwnedLiveBlock live;
};

// A voice-like tone held at one pitch.
std::vector<float> heldTone(double midi, double seconds) {
    const double hz = hzOfNote(midi);
    std::vector<float> x(static_cast<size_t>(seconds * kRate));
    for (size_t i = 0; i < x.size(); ++i) {
        const double phase = 2.0 * std::numbers::pi * hz * static_cast<double>(i) / kRate;
        // The factors add up to 1.8, so the sum stays within 0.45 of full scale, and the overtones
        // make it more like a voice than a plain sine.
        x[i] = static_cast<float>(0.25 * (std::sin(phase) + 0.5 * std::sin(2 * phase) + 0.3 * std::sin(3 * phase)));
    }
    return x;
}

double pitchNear(const std::vector<float> &x, size_t from, double nearMidi) {
    // The leading :: reaches the helper in the global namespace; without it the name would find
    // this function, which takes three arguments.
    return ::pitchNear(x, from, nearMidi, kRate, 2048);
}

constexpr uint32_t kSecond = 44100;

TEST_F(NotesInTest, HeldNotesDecideTheNoteAimedAt) {
    // A3 sung 20 cents sharp: E minor alone aims at A3 (57).
    const std::vector<float> voice = heldTone(57.2, 1.5);
    struct Case {
        std::string name;
        // 0 ignores incoming notes, 1 follows the newest held one and 2 takes the held pitch
        // classes as the scale.
        int32_t mode;
        float transpose;
        std::vector<Event> events;
        double sounds;       // the note the output sings
        int32_t published;   // the note aimed at, as published
        bool fromMidi;
    };
    // Folding picks the octave nearest the voice at 57.2: 47 + 12 and 83 − 24 both give 59. In
    // chord mode 48, 52 and 55 offer 55 at a distance of 2.2 and 60 at 2.8, so 55 wins; with 84
    // and 88 the nearest is 60. Bend and transposition move the sound but not the published note:
    // 59 with a transposition of 2 sounds as 61. Stops and resets are at 22050 − 34 = 22016, a
    // multiple of 512, because render takes them only at the start of a block.
    const std::vector<Case> cases = {
        {"no MIDI: key and scale", 1, 0, {}, 57, 57, false},
        {"a held note beats the scale", 1, 0, {noteOn(0, 59)}, 59, 59, true},
        {"a note off the scale too", 1, 0, {noteOn(0, 58)}, 58, 58, true},
        {"the newest held note wins", 1, 0, {noteOn(0, 59), noteOn(kSecond / 2, 55)}, 55, 55, true},
        {"letting it go returns to the earlier one", 1, 0,
         {noteOn(0, 59), noteOn(kSecond / 4, 55), noteOff(kSecond / 2, 55)}, 59, 59, true},
        {"an octave below is folded to the voice", 1, 0, {noteOn(0, 47)}, 59, 59, true},
        {"two octaves above too", 1, 0, {noteOn(0, 83)}, 59, 59, true},
        {"a bend moves it", 1, 0, {noteOn(0, 59), bendTo(kSecond / 2, 16383)}, 59 + 2.0 * 8191 / 8192, 59, true},
        {"with the range registered parameter 0 sets", 1, 0,
         {controller(0, 101, 0), controller(0, 100, 0), controller(0, 6, 1), noteOn(0, 59), bendTo(0, 0)}, 58, 59, true},
        {"released, key and scale again", 1, 0, {noteOn(0, 59), noteOff(kSecond / 2, 59)}, 57, 57, false},
        {"velocity 0 releases", 1, 0, {noteOn(0, 59), {kSecond / 2, Step::Message, 0x90, 59, 0}}, 57, 57, false},
        {"all notes off", 1, 0, {noteOn(0, 59), controller(kSecond / 2, 123, 0)}, 57, 57, false},
        {"the host stopping lets go", 1, 0, {noteOn(0, 59), {kSecond / 2 - kSecond / 2 % 512, Step::StopNotes}}, 57, 57,
         false},
        {"and so does a reset", 1, 0, {noteOn(0, 59), {kSecond / 2 - kSecond / 2 % 512, Step::Reset}}, 57, 57, false},
        {"with MIDI off the scale decides", 0, 0, {noteOn(0, 59)}, 57, 57, false},
        {"the transposition still applies", 1, 2, {noteOn(0, 59)}, 61, 59, true},
        {"chord mode: the nearest held pitch class", 2, 0, {noteOn(0, 48), noteOn(0, 52), noteOn(0, 55)}, 55, 55, true},
        {"chord mode in any octave", 2, 0, {noteOn(0, 84), noteOn(0, 88)}, 60, 60, true},
        {"chord mode released", 2, 0, {noteOn(0, 48), noteOff(kSecond / 2, 48)}, 57, 57, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        live.dsp.midiMode = c.mode;
        live.dsp.transposeSt = c.transpose;
        auto processor = newProcessor();
        const Rendered out = render(*processor, voice, c.events, 512);
        // The last quarter second starts at frame 55125, long after the latest event at 22050, so
        // the pitch has settled.
        const size_t from = voice.size() - kSecond / 4;
        // The tolerance is 10 cents and the voice is 20 cents sharp, so an untuned output fails
        // even where 57 is expected.
        EXPECT_NEAR(pitchNear(out.left, from, c.sounds), c.sounds, 0.1);
        EXPECT_EQ(live.dsp.targetMidi.load(), c.published);
        EXPECT_EQ(live.dsp.targetFromMidi.load(), c.fromMidi);
        EXPECT_EQ(processor->readings.targetFromMidi, c.fromMidi);
        EXPECT_EQ(processor->notesInCount, 0u) << "every message is taken";
    }
}

// A melody, held notes that change mid-block, a bend and controllers.
std::vector<Event> busyEvents() {
    // The frames avoid block starts and include close calls: at 66150 the new key comes before the
    // old one goes, so a key stays held, while between 90000 and 90001 none is held for one frame.
    std::vector<Event> events = {noteOn(1000, 59), noteOn(20011, 55), bendTo(30000, 9000), noteOff(44101, 55),
                                 controller(50000, 64, 127), noteOn(66150, 62), noteOff(66150, 59),
                                 noteOff(90000, 62), noteOn(90001, 64), controller(110000, 123, 0)};
    return events;
}

TEST_F(NotesInTest, AnyBlockSizeGivesTheOutputOfOneCall) {
    SungMelody melody = makeSungMelody(kRate);
    melody.samples.resize(3 * kSecond);
    const std::vector<Event> events = busyEvents();
    // The reference is one call of 132300 frames, far more than the 4096 the processor was
    // prepared for, so a long call has to match short ones too.
    const Rendered whole = render(*newProcessor(), melody.samples, events, melody.samples.size());
    for (const size_t block : {1, 64, 333, 4096}) {
        SCOPED_TRACE(block);
        const Rendered got = render(*newProcessor(), melody.samples, events, block);
        EXPECT_EQ(got.left, whole.left);
        EXPECT_EQ(got.notes.size(), whole.notes.size());
    }
    // The messages did change the output.
    const Rendered without = render(*newProcessor(), melody.samples, {}, 4096);
    // Without this, the test would pass even if the messages were ignored.
    EXPECT_NE(without.left, whole.left);
}

TEST_F(NotesInTest, MessagesThatHoldNoNoteChangeNothing) {
    SungMelody melody = makeSungMelody(kRate);
    melody.samples.resize(2 * kSecond);
    const Rendered plain = render(*newProcessor(), melody.samples, {}, 4096);
    // The bend comes while no key is held, the note-off is for a key not pressed, and the last key
    // is pressed and released in the same frame, so it is held for no sample.
    const std::vector<Event> idle = {controller(777, 64, 127), bendTo(5000, 0), noteOff(9000, 60),
                                     {12345, Step::Message, 0xc0, 3, 0}, controller(40000, 123, 0),
                                     noteOn(50000, 60), noteOff(50000, 60)};
    const Rendered got = render(*newProcessor(), melody.samples, idle, 4096);
    EXPECT_EQ(got.left, plain.left);
    EXPECT_EQ(got.right, plain.right);

    live.dsp.midiMode = 0;
    // Here keys are held, but mode 0 must leave the output equal to the render without messages.
    const std::vector<Event> held = {noteOn(0, 59), noteOn(30000, 62)};
    const Rendered off = render(*newProcessor(), melody.samples, held, 4096);
    EXPECT_EQ(off.left, plain.left);
}

TEST_F(NotesInTest, AFullQueueDropsAndCountsWhatDoesNotFit) {
    auto processor = newProcessor();
    for (size_t i = 0; i < kMaxProcessNotesIn; ++i) {
        // Frames count down from kMaxProcessNotesIn to 1, the reverse of the order wanted in the
        // queue.
        ASSERT_TRUE(processorQueueNoteIn(*processor, {static_cast<uint32_t>(kMaxProcessNotesIn - i), 0xb0, 64, 0}));
    }
    EXPECT_FALSE(processorQueueNoteIn(*processor, {0, 0x90, 60, 100}));
    EXPECT_EQ(processor->notesInDropped, 1u);
    // Queued out of order, taken in order of frame.
    for (size_t i = 1; i < kMaxProcessNotesIn; ++i) {
        // Nothing has been processed yet, so the order must come from the queueing itself.
        EXPECT_LE(processor->notesIn[i - 1].frame, processor->notesIn[i].frame);
    }
}

TEST_F(NotesInTest, AMelodyInMidiPutsWrongNotesRight) {
    const SungMelody melody = makeSungMelodyWithWrongNotes(kRate);
    std::vector<Event> events;
    for (const SungMelodyNote &note : melody.notes) {
        events.push_back(noteOn(static_cast<uint32_t>(note.startSeconds * kRate), static_cast<uint8_t>(note.intended)));
        events.push_back(noteOff(static_cast<uint32_t>(note.endSeconds * kRate), static_cast<uint8_t>(note.intended)));
    }
    // render needs events in order of frame, and neighbouring notes may overlap. The stable sort
    // keeps events of one frame as they were pushed, so a note's end stays before the start of the
    // next.
    std::stable_sort(events.begin(), events.end(), [](const Event &a, const Event &b) { return a.frame < b.frame; });

    const Rendered withMidi = render(*newProcessor(), melody.samples, events, 512);
    const Rendered scaleOnly = render(*newProcessor(), melody.samples, {}, 512);
    int judged = 0, wrong = 0;
    for (size_t i = 0; i < melody.notes.size(); ++i) {
        const SungMelodyNote &note = melody.notes[i];
        SCOPED_TRACE(::testing::Message() << "note " << i << " at " << note.onsetSeconds << " s");
        const std::optional<double> share = shareOnNote(withMidi.left, kRate, note, note.intended);
        // A note without a share cannot be judged and is left out of both counts.
        if (!share) continue;
        ++judged;
        EXPECT_GE(*share, 0.95);
        // Only where the sung note differs from the intended one can the MIDI melody show its
        // effect: the scale alone must stay off the intended note there.
        if (note.note != note.intended) {
            ++wrong;
            EXPECT_LE(*shareOnNote(scaleOnly.left, kRate, note, note.intended), 0.05) << "the scale alone keeps it wrong";
        }
    }
    // These minimums keep the test from passing because too many notes were skipped or too few
    // were sung wrong.
    EXPECT_GE(judged, 35);
    EXPECT_GE(wrong, 8);
}

}  // namespace
