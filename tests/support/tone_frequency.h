// Tones for tests that play one through a real host, and the pitch of what
// comes back: the rate of rising zero crossings of the left side over one
// second, from half a second after the tone first rises past 0.1 (past the
// tracker's first decisions).
#pragma once

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "tests/support/sound_file.h"
#include "tests/support/test_signals.h"

// A sine of 0.4 on both sides.
inline Sound stereoTone(double hz, double seconds, int rate = 44100) {
    Sound tone{rate, 2, {}};
    const auto frames = static_cast<size_t>(seconds * rate);
    for (size_t i = 0; i < frames; ++i) {
        const float v = sineSample(hz, rate, static_cast<double>(i), 0.4);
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
    return zeroCrossingFrequency(left, sound.rate, start, start + static_cast<size_t>(sound.rate));
}
