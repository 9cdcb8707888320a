// Signals and measurements shared by the tests: sines, reproducible noise,
// and the pitch of what comes back.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

inline std::vector<float> sineWave(double hz, double rate, size_t frames, float amplitude = 1.0f) {
    std::vector<float> samples(frames);
    for (size_t i = 0; i < frames; ++i) {
        samples[i] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz *
                                                             static_cast<double>(i) / rate));
    }
    return samples;
}

// Sample `position` of a sine worked out in double precision, amplitude
// included, and rounded once: for a tone played block by block, where the
// position runs on across blocks.
inline float sineSample(double hz, double rate, double position, double amplitude = 1.0) {
    return static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * position / rate));
}

// Uniform noise in −amplitude … amplitude from a fixed linear congruential
// sequence, so every run hears the same signal.
inline std::vector<float> whiteNoise(size_t frames, float amplitude, uint32_t seed = 1) {
    std::vector<float> samples(frames);
    uint32_t s = seed;
    for (float &sample : samples) {
        s = s * 1664525u + 1013904223u;
        sample = amplitude * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
    }
    return samples;
}

// Frequency of a roughly periodic signal from its rising zero crossings in
// x[from, to), interpolated between samples.
inline double zeroCrossingFrequency(const std::vector<float> &x, double rate, size_t from = 0,
                                    size_t to = std::numeric_limits<size_t>::max()) {
    double first = -1.0;
    double last = -1.0;
    int crossings = 0;
    for (size_t i = from + 1; i < std::min(to, x.size()); ++i) {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
            const double t = static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (first < 0.0) first = t;
            last = t;
            ++crossings;
        }
    }
    if (crossings < 2) return 0.0;
    return rate * (crossings - 1) / (last - first);
}

// A signal through the DC blocker that follows a saturating stage, from
// silence: y[n] = x[n] − x[n−1] + coef·y[n−1], in single precision.
inline std::vector<float> dcBlocked(const std::vector<float> &x, float coef) {
    std::vector<float> y(x.size());
    float previousIn = 0.0f;
    float previousOut = 0.0f;
    for (size_t i = 0; i < x.size(); ++i) {
        y[i] = x[i] - previousIn + coef * previousOut;
        previousIn = x[i];
        previousOut = y[i];
    }
    return y;
}
