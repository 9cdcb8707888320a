// Voices through the render with a TUNE-only rack: a sung-like line must
// come out on the notes of C major where it sat between them, and a voice
// already on a note must come out unchanged at every session rate.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "tests/support/test_signals.h"
#include "tests/unit/engine/tune_test_support.h"

namespace {

constexpr double kRate = 44100.0;

// MIDI note at time t: 57.35 (35 cents over A3), a raised-cosine glide from
// 1.1 s to 1.4 s, then 59.65 (35 cents under C4), with a 5 Hz vibrato of
// ±10 cents throughout.
double sungNote(double t) {
    constexpr double kFirst = 57.35;
    constexpr double kSecond = 59.65;
    double note = kFirst;
    if (t >= 1.4) {
        note = kSecond;
    } else if (t > 1.1) {
        const double x = (t - 1.1) / 0.3;
        note = kFirst + (kSecond - kFirst) * 0.5 * (1.0 - std::cos(std::numbers::pi * x));
    }
    return note + 0.1 * std::sin(2.0 * std::numbers::pi * 5.0 * t);
}

// Four harmonics with falling strength, the phase integrated from the
// moving pitch.
std::vector<float> sungLine(double seconds) {
    const auto frames = static_cast<size_t>(seconds * kRate);
    std::vector<float> x(frames);
    double phase = 0.0;
    for (size_t i = 0; i < frames; ++i) {
        const double hz =
            440.0 * std::pow(2.0, (sungNote(static_cast<double>(i) / kRate) - 69.0) / 12.0);
        phase += 2.0 * std::numbers::pi * hz / kRate;
        const double v = std::sin(phase) + 0.5 * std::sin(2.0 * phase) +
                         0.3 * std::sin(3.0 * phase) + 0.2 * std::sin(4.0 * phase);
        x[i] = static_cast<float>(0.25 * v);
    }
    return x;
}

}  // namespace

using TuneEndToEndTest = TuneEngineTest;

TEST_F(TuneEndToEndTest, VoiceBetweenNotesComesOutOnTheScale) {
    gDsp.rootKey = 0;
    gDsp.scaleMinor = false;
    gDsp.retuneMs = 0.0f;
    gDsp.flexAmt = 0.0f;
    gDsp.transposeSt = 0.0f;
    setRack({RackKind::Tune});

    const std::vector<float> voice = sungLine(2.4);
    StereoSignal signal{voice, voice};
    render(signal);

    struct Stretch {
        double from;
        double to;
        double noteHz;
    };
    // Stable stretches only: the tracker needs a few analyses after the start
    // and after the glide.
    const std::vector<Stretch> stretches{{0.3, 1.05, 220.0}, {1.6, 2.3, 261.626}};
    constexpr size_t kWindow = 2048;
    for (const Stretch &stretch : stretches) {
        SCOPED_TRACE(stretch.noteHz);
        const auto end = static_cast<size_t>(stretch.to * kRate);
        for (auto from = static_cast<size_t>(stretch.from * kRate); from + kWindow <= end;
             from += kWindow / 2) {
            const auto pitchOf = [&](const std::vector<float> &x) {
                return autocorrelationPitch(x, from, kWindow, kRate, 180.0, 330.0);
            };
            EXPECT_GT(std::fabs(centsBetween(pitchOf(voice), stretch.noteHz)), 15.0)
                << "input at " << from;
            EXPECT_NEAR(centsBetween(pitchOf(signal.left), stretch.noteHz), 0.0, 10.0)
                << "left output at " << from;
            EXPECT_NEAR(centsBetween(pitchOf(signal.right), stretch.noteHz), 0.0, 10.0)
                << "right output at " << from;
        }
    }
}

// A voice already on a note of the key must come out where it went in, at
// every rate a session may run at, phone and speech recordings' 8 and 16 kHz
// included: the tracker has to hear the note, not a neighbour, however many
// samples its period spans. The tones are notes of E minor from near the
// bottom of the tracker's 70–880 Hz range to near its top (A5, 880 Hz, is its
// edge and is never heard).
TEST_F(TuneEndToEndTest, VoiceOnANoteComesOutUnchangedAtEveryRate) {
    struct Note {
        const char *name;
        double hz;
    };
    const std::vector<Note> notes{{"D2", 73.416}, {"A2", 110.0}, {"D3", 146.832},
                                  {"A3", 220.0},  {"A4", 440.0}, {"D5", 587.330},
                                  {"G5", 783.991}};
    setRack({RackKind::Tune});
    for (const double sessionRate : {8000.0, 11025.0, 16000.0, 22050.0, 44100.0, 48000.0, 88200.0,
                                     96000.0, 176400.0, 192000.0}) {
        for (const Note &note : notes) {
            SCOPED_TRACE(std::to_string(sessionRate) + " Hz, " + note.name);
            rate = sessionRate;
            engineInit(state, rate, 4096);
            const std::vector<float> voice = sineWave(note.hz, rate, static_cast<size_t>(rate), 0.5f);
            StereoSignal signal{voice, voice};
            render(signal);
            // After 0.4 s the correction has long settled.
            const auto settled = static_cast<size_t>(0.4 * rate);
            EXPECT_NEAR(centsBetween(zeroCrossingFrequency(signal.left, rate, settled), note.hz),
                        0.0, 3.0);
        }
    }
}

// Below 22.05 kHz as above it: a voice off its note is heard as the note it
// is near, corrected onto it, and sent as that note, not as one a rate ratio
// away. Heard at 44.1–48 kHz, the voice lands within 8 cents of the note; at
// 22.05 kHz itself, where the tracker hears the voice as it comes, a period
// of 100 samples leaves it within 12 (as it always has).
TEST_F(TuneEndToEndTest, LowRatesCorrectTheNoteSungAndSendIt) {
    gDsp.retuneMs = 0.0f;
    gDsp.flexAmt = 0.0f;
    setRack({RackKind::Tune});
    constexpr double kA3 = 220.0;  // in E minor, the default key
    for (const double sessionRate : {8000.0, 11025.0, 16000.0, 22050.0}) {
        for (const double detuneCents : {0.0, 40.0, -35.0}) {
            SCOPED_TRACE(std::to_string(sessionRate) + " Hz, " + std::to_string(detuneCents) + " cents");
            rate = sessionRate;
            engineInit(state, rate, 4096);
            const double sungHz = kA3 * std::pow(2.0, detuneCents / 1200.0);
            const std::vector<float> voice = sineWave(sungHz, rate, static_cast<size_t>(rate), 0.5f);
            StereoSignal signal{voice, voice};
            std::vector<int> notesOn;
            constexpr size_t kBlock = 512;
            for (size_t start = 0; start < voice.size(); start += kBlock) {
                const auto n = static_cast<uint32_t>(std::min(kBlock, voice.size() - start));
                renderCycle(state, processWideBlock(), signal.left.data() + start, signal.right.data() + start, n,
                            rate);
                for (uint32_t e = 0; e < state.notes.eventCount; ++e) {
                    if (state.notes.events[e].velocity > 0) notesOn.push_back(state.notes.events[e].note);
                }
            }
            const auto settled = static_cast<size_t>(0.4 * rate);
            EXPECT_NEAR(centsBetween(zeroCrossingFrequency(signal.left, rate, settled), kA3), 0.0,
                        detuneCents == 0.0 ? 5.0 : sessionRate == 22050.0 ? 12.0 : 8.0);
            EXPECT_EQ(gDsp.targetMidi.load(), 57);
            EXPECT_EQ(notesOn, std::vector<int>{57});
        }
    }
}
