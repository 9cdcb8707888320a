// Sound streamed block by block, so a file of any length renders in a fixed,
// small amount of memory: sources give stereo frames (a mono file feeds both
// channels), the sink writes them in a chosen format into an output file,
// which is put in place only when told the render is complete.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include <sndfile.h>

#include "tools/render/output_file.h"
#include "tools/render/sound_file.h"
#include "tools/render/sound_format.h"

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

class SoundSink {
public:
    // Starts the sound in `output` (open, not yet committed). `expectedFrames`
    // is how many frames will come, when known (0: not known), so that a WAV
    // stream's header can say so.
    SoundSink(OutputFile &output, const SoundFormat &format, double sampleRate, size_t expectedFrames = 0);
    ~SoundSink();
    SoundSink(const SoundSink &) = delete;
    SoundSink &operator=(const SoundSink &) = delete;

    bool ok() const { return error_.empty(); }
    const std::string &error() const { return error_; }
    bool write(const float *left, const float *right, size_t frames);
    // Finishes the sound and commits the output.
    bool commit();

private:
    bool fail(const std::string &why);

    OutputFile &output_;
    SNDFILE *file_ = nullptr;
    bool wavStream_ = false;  // written here, not by libsndfile
    std::string error_;
    size_t expectedFrames_ = 0;
    size_t writtenFrames_ = 0;
    std::unique_ptr<float[]> interleaved_;
    size_t capacity_ = 0;
};
