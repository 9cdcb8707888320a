// A generated sung melody for the note tests: a voice-like harmonic tone on
// notes of E minor, each held off pitch by up to 35 cents, with vibrato,
// raised-cosine slides between notes, breaths, and short glitches inside some
// notes (a crack a fourth up, a dropout) that a listener does not hear as
// notes. It knows the notes it sings, where each begins and ends, and, for a
// singer told to miss some notes, the note each one should have been.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <vector>

struct SungMelodyNote {
    int32_t note = 0;           // the note sung
    double onsetSeconds = 0.0;  // where the sound starts, or the middle of the slide into it
    double endSeconds = 0.0;    // where the next note's slide starts, or the breath after it
    int32_t intended = 0;       // the melody's note: the one sung unless the singer missed it
    double startSeconds = 0.0;  // where the sound starts, or the start of the slide into it
};

struct SungMelodyOptions {
    double rate = 44100.0;
    // From the `wrongFirst`-th note on, every `wrongEvery`-th note is sung a
    // scale step above the melody's note (below the top note); 0: none.
    int32_t wrongEvery = 0;
    int32_t wrongFirst = 0;
    bool glitches = true;
};

struct SungMelody {
    std::vector<float> samples;
    std::vector<SungMelodyNote> notes;
};

namespace sung_melody_detail {

enum class Glitch { None, Crack, Dropout };

struct Part {
    int32_t note;
    int32_t intended;
    double cents;
    double seconds;
    double slide;  // seconds of slide from the previous note (after a breath: none)
    bool breathAfter;
    Glitch glitch;
};

// A fixed linear congruential sequence in [0, 1): every run sings the same.
struct Dice {
    uint32_t state;
    double next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / 16777216.0;
    }
};

inline double hzOfMidi(double midi) { return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0); }

}  // namespace sung_melody_detail

// About 40 notes between E3 and E4.
inline SungMelody makeSungMelody(const SungMelodyOptions &options) {
    using namespace sung_melody_detail;
    const double rate = options.rate;
    constexpr int32_t kScale[] = {52, 54, 55, 57, 59, 60, 62, 64};
    Dice dice{12345u};
    std::vector<Part> parts;
    int32_t index = 3;
    for (int i = 0; i < 40; ++i) {
        // Steps and leaps along the scale, never the same note twice in a row.
        int32_t step = 0;
        while (step == 0 || index + step < 0 || index + step > 7) {
            step = static_cast<int32_t>(dice.next() * 7.0) - 3;
        }
        index += step;
        const double cents = (dice.next() * 2.0 - 1.0) * 35.0;
        const double seconds = 0.22 + dice.next() * 0.5;
        const double slide = 0.04 + dice.next() * 0.16;
        const bool breath = i % 6 == 5;
        Glitch glitch = Glitch::None;
        if (options.glitches && i % 7 == 3) glitch = Glitch::Crack;
        if (options.glitches && i % 7 == 5) glitch = Glitch::Dropout;
        int32_t sung = index;
        if (options.wrongEvery > 0 && i >= options.wrongFirst && (i - options.wrongFirst) % options.wrongEvery == 0) {
            sung = index < 7 ? index + 1 : index - 1;
        }
        parts.push_back({kScale[sung], kScale[index], cents, seconds, slide, breath, glitch});
    }

    constexpr double kLeadIn = 0.3;
    constexpr double kBreath = 0.3;
    constexpr double kTail = 0.5;
    constexpr double kVibratoHz = 5.6;
    constexpr double kVibratoCents = 22.0;
    double total = kLeadIn + kTail;
    for (const Part &part : parts) total += part.seconds + (part.breathAfter ? kBreath : 0.0);

    SungMelody melody;
    melody.samples.assign(static_cast<size_t>(total * rate), 0.0f);
    double phase = 0.0;
    double t = kLeadIn;
    bool afterSilence = true;
    double previous = parts.front().note + parts.front().cents / 100.0;
    for (const Part &part : parts) {
        const double pitch = part.note + part.cents / 100.0;
        const double slide = afterSilence ? 0.0 : part.slide;
        melody.notes.push_back({part.note, t + slide / 2.0, t + part.seconds, part.intended, t});
        const auto start = static_cast<size_t>(t * rate);
        const auto length = static_cast<size_t>(part.seconds * rate);
        for (size_t i = 0; i < length && start + i < melody.samples.size(); ++i) {
            const double local = static_cast<double>(i) / rate;
            const double glide = slide > 0.0 ? std::min(local / slide, 1.0) : 1.0;
            const double smooth = 0.5 - 0.5 * std::cos(std::numbers::pi * glide);
            const double vibrato = kVibratoCents / 100.0 * std::min(local / 0.2, 1.0) *
                                   std::sin(2.0 * std::numbers::pi * kVibratoHz * local);
            double midi = previous + (pitch - previous) * smooth + vibrato;
            double gain = 1.0;
            // Glitches sit in the middle of the note: 25 ms of a cracked
            // voice a fourth up, or 25 ms without voice.
            const double middle = part.seconds / 2.0;
            const bool inGlitch = local > middle && local < middle + 0.025;
            if (inGlitch && part.glitch == Glitch::Crack) midi += 5.0;
            if (inGlitch && part.glitch == Glitch::Dropout) gain = 0.0;
            const double f0 = hzOfMidi(midi);
            phase += 2.0 * std::numbers::pi * f0 / rate;
            if (phase > 2.0 * std::numbers::pi * 64.0) phase -= 2.0 * std::numbers::pi * 64.0;
            double sample = 0.0;
            for (int k = 1; k <= 10 && k * f0 < 0.45 * rate; ++k) sample += std::sin(k * phase) / k;
            const double remaining = part.seconds - local;
            if (part.breathAfter) gain *= std::min(1.0, remaining / 0.06);
            if (afterSilence) gain *= std::min(1.0, local / 0.03);
            melody.samples[start + i] = static_cast<float>(0.2 * gain * sample);
        }
        previous = pitch;
        afterSilence = part.breathAfter;
        t += part.seconds + (part.breathAfter ? kBreath : 0.0);
    }
    return melody;
}

inline SungMelody makeSungMelody(double rate = 44100.0) { return makeSungMelody(SungMelodyOptions{rate}); }

// The melody a singer fixes with MIDI: every fourth note from the second
// sung a scale step off (ten of them), without glitches.
inline SungMelody makeSungMelodyWithWrongNotes(double rate = 44100.0) {
    SungMelodyOptions options;
    options.rate = rate;
    options.wrongEvery = 4;
    options.wrongFirst = 1;
    options.glitches = false;
    return makeSungMelody(options);
}
