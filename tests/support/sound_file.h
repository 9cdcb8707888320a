// Sound files for the tests and benchmarks that hand audio to a program and
// read back what it made of it: read and written whole, as float.
#pragma once

#include <sndfile.h>

#include <filesystem>
#include <vector>

struct Sound {
    int rate = 0;
    int channels = 0;
    std::vector<float> samples;  // interleaved

    size_t frames() const { return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0; }
};

// Nothing (no channels, no samples) when the file cannot be read.
inline Sound soundOf(const std::filesystem::path &path) {
    SF_INFO info{};
    SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return {};
    Sound sound{info.samplerate, info.channels, std::vector<float>(static_cast<size_t>(info.frames * info.channels))};
    const sf_count_t read = sf_readf_float(file, sound.samples.data(), info.frames);
    sf_close(file);
    if (read != info.frames) return {};
    return sound;
}

// By default a float WAV file, so that every sample arrives exactly; or any
// libsndfile format, for a reader's test.
inline bool writeSound(const std::filesystem::path &path, const Sound &sound,
                       int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT) {
    SF_INFO info{};
    info.samplerate = sound.rate;
    info.channels = sound.channels;
    info.format = format;
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) return false;
    const auto frames = static_cast<sf_count_t>(sound.frames());
    const bool written = sf_writef_float(file, sound.samples.data(), frames) == frames;
    return sf_close(file) == 0 && written;
}
