// A sound played over and over as the plug-in's input. Reading it is
// real-time safe: it only copies.
#pragma once

#include <cstdint>

#include "tools/render/sound_file.h"

class LoopingInput {
public:
    // `audio` must hold at least one frame.
    explicit LoopingInput(StereoAudio audio);

    void read(float *left, float *right, uint32_t frames) noexcept;

    double sampleRate() const { return audio_.sampleRate; }
    double seconds() const { return static_cast<double>(audio_.frames()) / audio_.sampleRate; }

private:
    StereoAudio audio_;
    size_t position_ = 0;
};

// The same sound at another sample rate, by linear interpolation: enough for
// a test input when a live audio server runs at a rate of its own.
StereoAudio resampled(const StereoAudio &audio, double sampleRate);
