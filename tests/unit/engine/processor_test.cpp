// The processor every format translates into: any block size, in place or
// not, gives the samples and notes of one call; reset, activate and stopping
// notes do what the hosts' calls ask; the readings come in physical units.
// Each processor here has a settings block of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/dsp_block.h"
#include "engine/processor.h"
#include "tests/support/sung_melody.h"
#include "tests/support/test_signals.h"

bool operator==(const NoteEvent &a, const NoteEvent &b) {
    return a.frame == b.frame && a.lateness == b.lateness && a.note == b.note && a.velocity == b.velocity;
}

namespace {

constexpr double kRate = 44100.0;
constexpr uint32_t kLargestBlock = 4096;

struct Rendered {
    std::vector<float> left, right;
    std::vector<NoteEvent> notes;  // frames from the start of the signal
};

enum class Buffers { Separate, InPlace, OneForEveryPort };

// The voice on the left, the same voice a little quieter on the right.
struct Voice {
    std::vector<float> left, right;
};

Voice sungVoice(double seconds) {
    SungMelody melody = makeSungMelody(kRate);
    melody.samples.resize(static_cast<size_t>(seconds * kRate));
    Voice voice{melody.samples, melody.samples};
    for (float &x : voice.right) x *= 0.8f;
    return voice;
}

void keepNotes(const Processor &processor, uint32_t start, std::vector<NoteEvent> &notes) {
    for (uint32_t e = 0; e < processor.notesOutCount; ++e) {
        NoteEvent event = processor.notesOut[e];
        event.frame += start;
        notes.push_back(event);
    }
}

Rendered render(Processor &processor, const Voice &voice, size_t block, Buffers buffers) {
    Rendered out;
    const size_t frames = voice.left.size();
    out.left.resize(frames);
    out.right.resize(frames);
    std::vector<float> inLeft = voice.left, inRight = voice.right;
    for (size_t start = 0; start < frames; start += block) {
        const auto n = static_cast<uint32_t>(std::min(block, frames - start));
        switch (buffers) {
        case Buffers::Separate:
            processorProcess(processor, inLeft.data() + start, inRight.data() + start, out.left.data() + start,
                             out.right.data() + start, n);
            break;
        case Buffers::InPlace:
            std::copy_n(inLeft.data() + start, n, out.left.data() + start);
            std::copy_n(inRight.data() + start, n, out.right.data() + start);
            processorProcess(processor, out.left.data() + start, out.right.data() + start, out.left.data() + start,
                             out.right.data() + start, n);
            break;
        case Buffers::OneForEveryPort:
            // Only the right input survives into the shared buffer.
            std::copy_n(inRight.data() + start, n, out.right.data() + start);
            processorProcess(processor, out.right.data() + start, out.right.data() + start,
                             out.right.data() + start, out.right.data() + start, n);
            break;
        }
        keepNotes(processor, static_cast<uint32_t>(start), out.notes);
    }
    return out;
}

class ProcessorTest : public ::testing::Test {
protected:
    ProcessorTest() { processorPrepare(processor, kRate, kLargestBlock); }

    // A second instance with the same settings and rack, made from nothing.
    std::unique_ptr<Processor> freshTwin() {
        auto twin = std::make_unique<Processor>(live.view());
        processorPrepare(*twin, kRate, kLargestBlock);
        return twin;
    }

    OwnedLiveBlock live;  // TUNE, COMP, REVERB
    Processor processor{live.view()};
};

TEST_F(ProcessorTest, AnyBlockSizeAndAnyBuffersGiveTheSamplesAndNotesOfOneCall) {
    const Voice voice = sungVoice(3.0);
    Rendered whole = render(processor, voice, voice.left.size(), Buffers::Separate);
    ASSERT_GE(whole.notes.size(), 4u) << "the voice should sing notes";

    struct Case {
        size_t block;
        Buffers buffers;
    };
    const Case cases[] = {
        {1, Buffers::Separate},    {64, Buffers::Separate}, {333, Buffers::InPlace},
        {4096, Buffers::InPlace},  {5000, Buffers::Separate}, {5000, Buffers::InPlace},
        {64, Buffers::OneForEveryPort}, {5000, Buffers::OneForEveryPort},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "blocks of " << c.block << ", buffers " << static_cast<int>(c.buffers));
        auto twin = freshTwin();
        const Rendered got = render(*twin, voice, c.block, c.buffers);
        if (c.buffers == Buffers::OneForEveryPort) {
            // As if both sides sang the right side's voice: the right output.
            const Voice same{voice.right, voice.right};
            const Rendered expected = render(*freshTwin(), same, same.left.size(), Buffers::Separate);
            EXPECT_EQ(got.right, expected.right);
        } else {
            EXPECT_EQ(got.left, whole.left);
            EXPECT_EQ(got.right, whole.right);
            EXPECT_TRUE(got.notes == whole.notes);
        }
    }
}

// Silence after the voice: the tail that rings on, after each call and
// after none.
TEST_F(ProcessorTest, ResetClearsTheTailsActivateStartsOverAndBothEndTheNote) {
    const Voice voice = sungVoice(1.5);
    const Voice silence{std::vector<float>(8192, 0.0f), std::vector<float>(8192, 0.0f)};
    render(processor, voice, 512, Buffers::Separate);
    const Rendered untouched = render(processor, silence, 512, Buffers::Separate);

    enum class Tail { Untouched, Faint, None };
    struct Case {
        const char *name;
        void (*call)(Processor &);
        Tail tail;
    };
    const Case cases[] = {
        {"reset", &processorReset, Tail::Faint},
        {"activate", &processorActivate, Tail::None},
        {"stop notes", &processorStopNotes, Tail::Untouched},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto p = freshTwin();
        render(*p, voice, 512, Buffers::Separate);
        ASSERT_GE(p->engine.notes.sounding, 0) << "the voice should end on a note";
        const int32_t sounding = p->engine.notes.sounding;
        c.call(*p);
        const Rendered after = render(*p, silence, 512, Buffers::Separate);
        switch (c.tail) {
        case Tail::Untouched: EXPECT_EQ(after.left, untouched.left); break;
        case Tail::None:
            EXPECT_TRUE(std::all_of(after.left.begin(), after.left.end(), [](float x) { return x == 0.0f; }));
            break;
        case Tail::Faint: {
            // Lines and tails are cleared; the filters' memories fade out.
            const auto loudest = [](const std::vector<float> &x) {
                float peak = 0.0f;
                for (size_t i = 2048; i < x.size(); ++i) peak = std::max(peak, std::fabs(x[i]));
                return peak;
            };
            EXPECT_LT(loudest(after.left), 0.1f * loudest(untouched.left));
            break;
        }
        }
        // Only the note-off of the note that was sounding, at the start of
        // the next call.
        ASSERT_EQ(after.notes.size(), 1u);
        EXPECT_EQ(after.notes[0].frame, 0u);
        EXPECT_EQ(after.notes[0].note, sounding);
        EXPECT_EQ(after.notes[0].velocity, 0);
    }
}

TEST_F(ProcessorTest, AfterActivateItSoundsAsANewInstance) {
    const Voice voice = sungVoice(1.5);
    render(processor, voice, 700, Buffers::Separate);
    processorActivate(processor);
    const Rendered again = render(processor, voice, 700, Buffers::Separate);
    const Rendered fresh = render(*freshTwin(), voice, 700, Buffers::Separate);
    EXPECT_EQ(again.left, fresh.left);
    EXPECT_EQ(again.right, fresh.right);
}

TEST_F(ProcessorTest, ReadingsAreInPhysicalUnits) {
    // Bypassed, a 1 kHz tone on each side passes as it is, clamped to full
    // scale, over runs of the largest block and a shorter last one.
    live.dsp.bypass = true;
    const auto frames = static_cast<uint32_t>(kRate / 2);
    struct Case {
        float left, right;  // amplitudes
        int calls;
        float peakDbLeft, peakDbRight, rmsDbLeft, rmsDbRight, correlation;
        uint32_t clips;
    };
    const Case cases[] = {
        {0.5f, 0.25f, 1, -6.02f, -12.04f, -9.03f, -15.05f, 1.0f, 0},
        {0.5f, -0.5f, 1, -6.02f, -6.02f, -9.03f, -9.03f, -1.0f, 0},
        // The held tops make a clamped sine louder than a sine of its peak.
        {2.0f, 0.0f, 2, 0.0f, kSilenceDb, -1.07f, kSilenceDb, 1.0f, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.left << ", " << c.right);
        auto p = freshTwin();
        for (int call = 0; call < c.calls; ++call) {
            std::vector<float> left = sineWave(1000.0, kRate, frames, c.left);
            std::vector<float> right = sineWave(1000.0, kRate, frames, c.right);
            processorProcess(*p, left.data(), right.data(), left.data(), right.data(), frames);
        }
        const ProcessorReadings &r = p->readings;
        EXPECT_NEAR(r.peakDbLeft, c.peakDbLeft, 0.02f);
        EXPECT_NEAR(r.peakDbRight, c.peakDbRight, 0.02f);
        EXPECT_NEAR(r.rmsDbLeft, c.rmsDbLeft, 0.02f);
        EXPECT_NEAR(r.rmsDbRight, c.rmsDbRight, 0.02f);
        EXPECT_NEAR(r.correlation, c.correlation, 1e-3f);
        EXPECT_EQ(r.clipCount, c.clips);
        EXPECT_EQ(r.note, -1);
        EXPECT_EQ(r.pitchHz, 0.0f);
    }
}

TEST_F(ProcessorTest, ThePitchReadingIsTheSungPitchAndCentsAreSharpAboveZero) {
    // A3 (220 Hz) sung 30 cents sharp and 30 cents flat, on both sides.
    for (const float cents : {30.0f, -30.0f}) {
        SCOPED_TRACE(cents);
        auto p = freshTwin();
        const double hz = 220.0 * std::exp2(cents / 1200.0);
        std::vector<float> left = sineWave(hz, kRate, 44100, 0.5f);
        std::vector<float> right = left;
        processorProcess(*p, left.data(), right.data(), left.data(), right.data(), 44100);
        const ProcessorReadings &r = p->readings;
        EXPECT_EQ(r.note, 57);
        EXPECT_NEAR(r.pitchHz, hz, 0.5);
        EXPECT_NEAR(r.centsSharp, cents, 3.0f);
        for (float band : r.bands) EXPECT_TRUE(band >= 0.0f && band <= 1.0f);
    }
}

TEST_F(ProcessorTest, AZeroFrameCallStillPublishesAndKeepsNoNotes) {
    live.dsp.peakDb = -3.0f;
    float left = 0.0f, right = 0.0f;
    processorProcess(processor, &left, &right, &left, &right, 0);
    EXPECT_EQ(live.dsp.peakDb.load(), kSilenceDb);
    EXPECT_EQ(processor.readings.rmsDbLeft, kSilenceDb);
    EXPECT_EQ(processor.notesOutCount, 0u);
}

}  // namespace
