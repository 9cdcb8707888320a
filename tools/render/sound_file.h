// Sound files for the offline host, through libsndfile.
#pragma once

#include <string>
#include <vector>

struct StereoAudio {
    double sampleRate = 44100.0;
    std::vector<float> left;
    std::vector<float> right;
    size_t frames() const { return left.size(); }
};

// Reads any file libsndfile understands; a mono file is fed to both
// channels. Returns false with a reason for an unreadable file or one with
// more than two channels.
bool readSoundFile(const std::string &path, StereoAudio &audio, std::string &error);

// Writes 32-bit float WAV to `path` as orvelin-render writes its output: a
// file under a temporary name renamed into place when complete, so a failure
// leaves no partial file behind; a device, a FIFO or "-" as a stream.
bool writeFloatWav(const std::string &path, const StereoAudio &audio, std::string &error);
