/*
 * Serves a stored stereo sound as an endless input, and converts a sound to another sample rate
 * before it is played.
 */
#include "tools/live/looping_input.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

LoopingInput::LoopingInput(StereoAudio audio) : audio_(std::move(audio)) {}

void LoopingInput::read(float *left, float *right, uint32_t frames) noexcept {
    const size_t length = audio_.frames();
    // Copies up to the end of the sound, then wraps: with 5 frames, position 3 and 8 wanted, it
    // copies 2, 5 and 1 and ends at position 1.
    for (uint32_t done = 0; done < frames;) {
        const size_t n = std::min<size_t>(frames - done, length - position_);
        std::memcpy(left + done, audio_.left.data() + position_, n * sizeof(float));
        std::memcpy(right + done, audio_.right.data() + position_, n * sizeof(float));
        done += static_cast<uint32_t>(n);
        position_ = (position_ + n) % length;
    }
}

StereoAudio resampled(const StereoAudio &audio, double sampleRate) {
    // An empty sound leaves here too, because frames() - 1 below would wrap around.
    if (audio.sampleRate == sampleRate || audio.frames() == 0) {
        StereoAudio same = audio;
        same.sampleRate = sampleRate;
        return same;
    }
    const double step = audio.sampleRate / sampleRate;
    // Keeps the last read inside the input: 5 frames from 48000 to 24000 Hz give floor(4 / 2) + 1
    // = 3 frames, read at 0, 2 and 4.
    const auto frames = static_cast<size_t>(std::floor(static_cast<double>(audio.frames() - 1) / step)) + 1;
    StereoAudio out;
    out.sampleRate = sampleRate;
    out.left.resize(frames);
    out.right.resize(frames);
    for (size_t i = 0; i < frames; ++i) {
        const double at = static_cast<double>(i) * step;
        const auto index = static_cast<size_t>(at);
        // The last input frame has no successor, so it is paired with itself.
        const size_t next = std::min(index + 1, audio.frames() - 1);
        const auto fraction = static_cast<float>(at - static_cast<double>(index));
        out.left[i] = audio.left[index] + (audio.left[next] - audio.left[index]) * fraction;
        out.right[i] = audio.right[index] + (audio.right[next] - audio.right[index]) * fraction;
    }
    return out;
}
