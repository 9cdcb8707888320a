// The signal every speed figure is measured on.
#pragma once

#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

// A sung-like test signal: a harmonic tone with vibrato, left and right a
// little apart, long enough that the loop never sees the same block twice in
// a row.
struct VoiceSignal {
    explicit VoiceSignal(double rate) : left(static_cast<size_t>(rate * 2)), right(left.size()) {
        double phase = 0.0;
        for (size_t i = 0; i < left.size(); ++i) {
            const double t = static_cast<double>(i) / rate;
            const double hz = 196.0 * std::pow(2.0, 0.2 * std::sin(2.0 * std::numbers::pi * 5.0 * t) / 12.0);
            phase += 2.0 * std::numbers::pi * hz / rate;
            double v = 0.0;
            for (int k = 1; k <= 8; ++k) v += std::sin(k * phase) / k;
            left[i] = static_cast<float>(0.3 * v);
            right[i] = static_cast<float>(0.28 * v);
        }
    }
    std::vector<float> left, right;
};
