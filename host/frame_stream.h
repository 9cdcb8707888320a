// Sound streamed block by block, so a file of any length renders in a fixed,
// small amount of memory: sources give stereo frames (a mono file feeds both
// channels), the sink writes a 32-bit float WAV file under a temporary name
// and renames it into place only when told the render is complete.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include <sndfile.h>

#include "host/sound_file.h"

class FrameSource {
public:
    virtual ~FrameSource() = default;
    virtual double sampleRate() const = 0;
    // Total frames, when known in advance (for the progress bar).
    virtual size_t totalFrames() const = 0;
    // Reads up to `frames` frames; returns how many, 0 at the end.
    virtual size_t read(float *left, float *right, size_t frames) = 0;
    // Set when reading failed part way (a truncated or damaged file).
    virtual const std::string &error() const = 0;
};

// A file libsndfile can read, mono or stereo. Returns null with a reason for
// a missing or unreadable file, one with more than two channels or no rate.
std::unique_ptr<FrameSource> openSoundFile(const std::string &path, std::string &error);

// Sound already in memory (the demo phrase).
std::unique_ptr<FrameSource> memorySource(StereoAudio audio);

class FloatWavSink {
public:
    // Opens a temporary file beside `path`; check ok().
    FloatWavSink(const std::string &path, double sampleRate);
    ~FloatWavSink();  // removes the temporary file unless committed
    FloatWavSink(const FloatWavSink &) = delete;
    FloatWavSink &operator=(const FloatWavSink &) = delete;

    bool ok() const { return error_.empty(); }
    const std::string &error() const { return error_; }
    bool write(const float *left, const float *right, size_t frames);
    // Closes the file and renames it into place.
    bool commit();

private:
    std::string path_;
    std::string temporary_;
    SNDFILE *file_ = nullptr;
    std::string error_;
    bool committed_ = false;
    std::unique_ptr<float[]> interleaved_;
    size_t capacity_ = 0;
};
