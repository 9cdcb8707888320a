/*
 * Synthesizes a fixed phrase by adding harmonics. For each sample a pitch curve in fractional MIDI
 * notes gives a frequency, the frequency advances a running phase, and up to twelve weighted sines
 * of that phase are summed and shaped by an envelope. The phase and the last target pitch carry
 * over between notes, while the time within a note starts again at zero.
 */
#include "tools/render/demo_phrase.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

struct SungNote {
    double midi;     // scale note
    double cents;    // how far the singer misses it
    double seconds;  // held length, glide included
    bool breathAfter;
};

// E minor: E3 G3 A3 B3 | B3 A3 G3 E3, each missed by a few tens of cents.
constexpr SungNote kPhrase[] = {
    {52, 30, 0.9, false}, {55, -32, 0.9, false}, {57, 28, 0.9, false}, {59, -30, 1.1, true},
    {59, 30, 0.8, false}, {57, -26, 0.8, false}, {55, 31, 0.9, false}, {52, -30, 1.4, false},
};

constexpr double kGlideSeconds = 0.12;
constexpr double kBreathSeconds = 0.35;
constexpr double kVibratoHz = 5.4;
constexpr double kVibratoCents = 14.0;

// Note 69 is 440 Hz and twelve notes double it, so note 57 gives 220 Hz.
double hzOfMidi(double midi) { return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0); }

// A rough vowel: harmonics fall off as 1/k, lifted around two formants.
double harmonicWeight(int k, double f0) {
    const double f = k * f0;
    const auto formant = [f](double centre, double width) {
        // A bell curve: 1 at the centre and 1/e, about 0.37, one width away. At 900 Hz the first
        // formant thus adds 1.6 * 0.37, about 0.59.
        return std::exp(-((f - centre) / width) * ((f - centre) / width));
    };
    return (1.0 / k) * (1.0 + 1.6 * formant(650.0, 250.0) + 0.9 * formant(1100.0, 300.0));
}

}  // namespace

StereoAudio makeDemoPhrase(double sampleRate) {
    double total = 0.3;  // lead-in
    for (const SungNote &note : kPhrase) total += note.seconds + (note.breathAfter ? kBreathSeconds : 0.0);
    total += 0.6;  // tail for the reverb
    // Notes 7.7 s, breath 0.35 s, lead-in and tail 0.9 s: 8.95 s in all, just under 395,000 frames
    // at 44100 Hz.
    const auto frames = static_cast<size_t>(total * sampleRate);

    StereoAudio audio;
    audio.sampleRate = sampleRate;
    audio.left.assign(frames, 0.0f);

    double phase = 0.0;
    double t = 0.3;
    // Starting from the first note's own pitch gives that note no glide.
    double previousPitch = kPhrase[0].midi + kPhrase[0].cents / 100.0;
    for (const SungNote &note : kPhrase) {
        const double pitch = note.midi + note.cents / 100.0;
        const auto start = static_cast<size_t>(t * sampleRate);
        const auto length = static_cast<size_t>(note.seconds * sampleRate);
        // Start and length are rounded separately, so the second test keeps writes inside the
        // buffer.
        for (size_t i = 0; i < length && start + i < frames; ++i) {
            const double local = static_cast<double>(i) / sampleRate;
            const double glide = std::min(local / kGlideSeconds, 1.0);
            // A raised cosine from 0 to 1 with no slope at either end; halfway through the glide,
            // at 0.06 s, it is 0.5.
            const double smooth = 0.5 - 0.5 * std::cos(std::numbers::pi * glide);
            // Vibrato grows in after the onset, as singers do.
            const double vibratoDepth = kVibratoCents / 100.0 * std::min(local / 0.35, 1.0);
            const double midi = previousPitch + (pitch - previousPitch) * smooth +
                                vibratoDepth * std::sin(2.0 * std::numbers::pi * kVibratoHz * local);
            const double f0 = hzOfMidi(midi);
            phase += 2.0 * std::numbers::pi * f0 / sampleRate;
            // Taking off 64 whole turns leaves sin(k * phase) the same for every whole k, so the
            // phase stays small without a click.
            if (phase > 2.0 * std::numbers::pi * 64.0) phase -= 2.0 * std::numbers::pi * 64.0;
            double sample = 0.0;
            // Harmonics near or above half the sample rate are left out, as they would fold back
            // as false tones.
            for (int k = 1; k <= 12 && k * f0 < 0.45 * sampleRate; ++k) {
                sample += harmonicWeight(k, f0) * std::sin(k * phase);
            }
            const double remaining = note.seconds - local;
            double envelope = 1.0;
            // Only a note followed by silence fades out, over its last 80 ms; the others run
            // straight into the next.
            if (note.breathAfter || &note == &kPhrase[std::size(kPhrase) - 1]) {
                envelope = std::min(1.0, remaining / 0.08);
            }
            // The first note is tested before the look back, which would otherwise step in front
            // of the array.
            if (&note == &kPhrase[0] || (&note - 1)->breathAfter) envelope *= std::min(1.0, local / 0.05);
            audio.left[start + i] = static_cast<float>(0.22 * envelope * sample);
        }
        previousPitch = pitch;
        t += note.seconds + (note.breathAfter ? kBreathSeconds : 0.0);
    }
    audio.right = audio.left;
    return audio;
}
