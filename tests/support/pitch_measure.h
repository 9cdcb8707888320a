// Pitch measured the way a test can trust: an estimator that shares nothing
// with the tracker under test, and how much of a sung note came out on the
// note it should.
#pragma once

#include <cmath>
#include <cstddef>
#include <optional>
#include <vector>

#include "tests/support/sung_melody.h"

inline double centsBetween(double hz, double referenceHz) {
    return 1200.0 * std::log2(hz / referenceHz);
}

// Pitch of x[from, from + length) from the peak of the normalised
// autocorrelation between loHz and hiHz, refined by a parabola through the
// peak and its neighbours. Keep the range inside one octave so that the
// period's multiples cannot win; x must run rate / loHz + 2 samples past the
// stretch.
inline double autocorrelationPitch(const std::vector<float> &x, size_t from, size_t length,
                                   double rate, double loHz, double hiHz) {
    const auto lagLo = static_cast<size_t>(rate / hiHz) - 1;
    const auto lagHi = static_cast<size_t>(rate / loHz) + 1;
    std::vector<double> r(lagHi + 2, 0.0);
    for (size_t lag = lagLo; lag <= lagHi + 1; ++lag) {
        double cross = 0.0;
        double energyA = 0.0;
        double energyB = 0.0;
        for (size_t i = from; i < from + length; ++i) {
            const double a = x[i];
            const double b = x[i + lag];
            cross += a * b;
            energyA += a * a;
            energyB += b * b;
        }
        r[lag] = energyA > 0.0 && energyB > 0.0 ? cross / std::sqrt(energyA * energyB) : 0.0;
    }
    size_t peak = lagLo + 1;
    for (size_t lag = lagLo + 1; lag <= lagHi; ++lag) {
        if (r[lag] > r[peak]) peak = lag;
    }
    const double a = r[peak - 1];
    const double b = r[peak];
    const double c = r[peak + 1];
    const double den = a - 2.0 * b + c;
    const double offset = den < 0.0 ? 0.5 * (a - c) / den : 0.0;
    return rate / (static_cast<double>(peak) + offset);
}

inline double noteOfHz(double hz) { return 69.0 + 12.0 * std::log2(hz / 440.0); }
inline double hzOfNote(double midi) { return 440.0 * std::exp2((midi - 69.0) / 12.0); }

// The pitch of x[from, from + length), as a MIDI note, looked for within a
// fourth of `nearMidi`.
inline double pitchNear(const std::vector<float> &x, size_t from, double nearMidi, double rate, size_t length) {
    return noteOfHz(autocorrelationPitch(x, from, length, rate, hzOfNote(nearMidi - 5.0), hzOfNote(nearMidi + 5.0)));
}

// The share of a sung note's stretch, after its first 150 ms, on which `out`
// sits within 35 cents of `target`: pitch measured every 5 ms over 15 ms
// (two and a half periods of E3). Nothing for a note too short to have
// such a stretch.
inline std::optional<double> shareOnNote(const std::vector<float> &out, double rate, const SungMelodyNote &note,
                                         int target) {
    const auto window = static_cast<size_t>(0.015 * rate);
    const auto from = static_cast<size_t>((note.onsetSeconds + 0.15) * rate);
    const auto end = std::min(static_cast<size_t>(note.endSeconds * rate), out.size() - window - static_cast<size_t>(rate / 100));
    if (from + window > end) return std::nullopt;
    int on = 0, all = 0;
    for (size_t at = from; at + window <= end; at += static_cast<size_t>(rate / 200)) {
        ++all;
        if (std::fabs(pitchNear(out, at, target, rate, window) - target) <= 0.35) ++on;
    }
    return static_cast<double>(on) / all;
}
