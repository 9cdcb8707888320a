// The pitch of a recorded tone, for tests that play one through a real host:
// the rate of rising zero crossings of the left side over one second, from
// half a second after the tone first rises past 0.1 (past the tracker's
// first decisions).
#pragma once

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

inline double toneFrequency(const std::filesystem::path &path, float &peak) {
    peak = 0.0f;
    SF_INFO info{};
    SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return 0.0;
    if (info.channels != 2) {
        sf_close(file);
        return 0.0;
    }
    std::vector<float> frames(static_cast<size_t>(info.frames) * 2);
    sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    std::vector<float> left;
    for (size_t i = 0; i < frames.size(); i += 2) left.push_back(frames[i]);
    size_t start = 0;
    for (size_t i = 0; i < left.size(); ++i) {
        peak = std::max(peak, std::fabs(left[i]));
        if (start == 0 && std::fabs(left[i]) > 0.1f) start = i;
    }
    start += static_cast<size_t>(info.samplerate / 2);
    const size_t end = std::min(left.size(), start + static_cast<size_t>(info.samplerate));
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
    return crossings > 1 ? info.samplerate * (crossings - 1) / (last - first) : 0.0;
}
