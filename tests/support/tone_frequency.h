// Tones for tests that play one through a real host, and the pitch of what
// comes back: the rate of rising zero crossings of the left side over one
// second, from half a second after the tone first rises past 0.1 (past the
// tracker's first decisions).
#pragma once

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <vector>

#include "tests/support/sound_file.h"

// A sine of 0.4 on both sides.
inline Sound stereoTone(double hz, double seconds, int rate = 44100) {
    Sound tone{rate, 2, {}};
    const auto frames = static_cast<size_t>(seconds * rate);
    for (size_t i = 0; i < frames; ++i) {
        const auto v = static_cast<float>(0.4 * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate));
        tone.samples.push_back(v);
        tone.samples.push_back(v);
    }
    return tone;
}

inline double toneFrequency(const std::filesystem::path &path, float &peak) {
    peak = 0.0f;
    const Sound sound = soundOf(path);
    if (sound.channels != 2) return 0.0;
    std::vector<float> left;
    for (size_t i = 0; i < sound.samples.size(); i += 2) left.push_back(sound.samples[i]);
    size_t start = 0;
    for (size_t i = 0; i < left.size(); ++i) {
        peak = std::max(peak, std::fabs(left[i]));
        if (start == 0 && std::fabs(left[i]) > 0.1f) start = i;
    }
    start += static_cast<size_t>(sound.rate / 2);
    const size_t end = std::min(left.size(), start + static_cast<size_t>(sound.rate));
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = start + 1; i < end; ++i) {
        if (left[i - 1] < 0.0f && left[i] >= 0.0f) {
            const double t = static_cast<double>(i - 1) + left[i - 1] / (left[i - 1] - left[i]);
            if (first < 0.0) first = t;
            last = t;
            ++crossings;
        }
    }
    return crossings > 1 ? sound.rate * (crossings - 1) / (last - first) : 0.0;
}
