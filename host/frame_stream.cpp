/*
 * Moves stereo float audio in blocks: two sources deliver separate left and right channels, one
 * from a sound file and one from memory, and a sink writes them to a float WAV file. A source is
 * read until it returns 0, after which its error text tells a failure from the end. The sink
 * collects everything in a temporary file that takes the target's name only in commit, so a sink
 * destroyed without a successful commit leaves the target path untouched.
 */
#include "host/frame_stream.h"

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace {

// Owns the open handle and closes it on destruction. Reading relies on openSoundFile having
// admitted only one or two channels.
class SoundFileSource final : public FrameSource {
public:
    SoundFileSource(SNDFILE *file, const SF_INFO &info) : file_(file), info_(info) {}
    ~SoundFileSource() override { sf_close(file_); }

    double sampleRate() const override { return info_.samplerate; }
    size_t totalFrames() const override { return info_.frames > 0 ? static_cast<size_t>(info_.frames) : 0; }
    const std::string &error() const override { return error_; }

    size_t read(float *left, float *right, size_t frames) override {
        const auto channels = static_cast<size_t>(info_.channels);
        if (buffer_.size() < frames * channels) buffer_.resize(frames * channels);
        const sf_count_t got = sf_readf_float(file_, buffer_.data(), static_cast<sf_count_t>(frames));
        // End of file and failure both return 0; only a failure sets the error text.
        if (got <= 0) {
            if (const int code = sf_error(file_); code != SF_ERR_NO_ERROR) error_ = sf_error_number(code);
            return 0;
        }
        const auto n = static_cast<size_t>(got);
        for (size_t i = 0; i < n; ++i) {
            left[i] = buffer_[i * channels];
            // Samples are interleaved, so stereo frame 3 sits at 6 and 7. Mono is copied to both
            // sides.
            right[i] = channels == 2 ? buffer_[i * channels + 1] : left[i];
        }
        return n;
    }

private:
    SNDFILE *file_;
    SF_INFO info_;
    std::vector<float> buffer_;
    std::string error_;
};

class MemorySource final : public FrameSource {
public:
    explicit MemorySource(StereoAudio audio) : audio_(std::move(audio)) {}
    double sampleRate() const override { return audio_.sampleRate; }
    size_t totalFrames() const override { return audio_.frames(); }
    const std::string &error() const override { return error_; }
    size_t read(float *left, float *right, size_t frames) override {
        // The position never passes the end, so the subtraction cannot wrap. Reading 1000 frames
        // in blocks of 512 returns 512, 488, then 0.
        const size_t n = std::min(frames, audio_.frames() - position_);
        std::copy_n(audio_.left.begin() + static_cast<long>(position_), n, left);
        std::copy_n(audio_.right.begin() + static_cast<long>(position_), n, right);
        position_ += n;
        return n;
    }

private:
    StereoAudio audio_;
    size_t position_ = 0;
    std::string error_;
};

}  // namespace

std::unique_ptr<FrameSource> openSoundFile(const std::string &path, std::string &error) {
    SF_INFO info{};
    SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        // With no handle to ask, a null argument makes libsndfile describe the failed open.
        error = "cannot read " + path + ": " + sf_strerror(nullptr);
        return nullptr;
    }
    if (info.channels < 1 || info.channels > 2) {
        // No source object owns the handle yet, so each rejection closes it here.
        sf_close(file);
        error = path + " has " + std::to_string(info.channels) +
                " channels; only mono and stereo files can be processed";
        return nullptr;
    }
    if (info.samplerate <= 0) {
        sf_close(file);
        error = path + " has no valid sample rate";
        return nullptr;
    }
    return std::make_unique<SoundFileSource>(file, info);
}

std::unique_ptr<FrameSource> memorySource(StereoAudio audio) {
    return std::make_unique<MemorySource>(std::move(audio));
}

// A failed open leaves the handle null and the error text set; write and commit then return false.
FloatWavSink::FloatWavSink(const std::string &path, double sampleRate) : path_(path) {
    const std::filesystem::path target(path);
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    // Kept in the target's folder so the rename stays within one directory. For out/mix.wav and
    // process 4711 this is out/.mix.wav.4711.part.
    temporary_ = (folder / ("." + target.filename().string() + "." + std::to_string(getpid()) + ".part")).string();
    SF_INFO info{};
    info.samplerate = static_cast<int>(sampleRate);
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    file_ = sf_open(temporary_.c_str(), SFM_WRITE, &info);
    if (file_ == nullptr) error_ = "cannot write " + path + ": " + sf_strerror(nullptr);
}

FloatWavSink::~FloatWavSink() {
    if (file_ != nullptr) sf_close(file_);
    if (!committed_) {
        // The error code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove(temporary_, ignored);
    }
}

bool FloatWavSink::write(const float *left, const float *right, size_t frames) {
    if (file_ == nullptr) return false;
    // Capacity counts frames, the buffer two floats for each. Old contents can go, since every
    // call refills what it writes.
    if (capacity_ < frames) {
        interleaved_ = std::make_unique<float[]>(2 * frames);
        capacity_ = frames;
    }
    for (size_t i = 0; i < frames; ++i) {
        interleaved_[2 * i] = left[i];
        interleaved_[2 * i + 1] = right[i];
    }
    const auto count = static_cast<sf_count_t>(frames);
    if (sf_writef_float(file_, interleaved_.get(), count) != count) {
        error_ = "cannot write " + path_ + ": the disk may be full";
        return false;
    }
    return true;
}

bool FloatWavSink::commit() {
    if (file_ == nullptr) return false;
    // Closing comes before the rename because it finishes the file, and its result decides whether
    // the rename happens at all.
    const bool closed = sf_close(file_) == 0;
    // Cleared even when closing failed, so the destructor cannot close it twice and later writes
    // are refused.
    file_ = nullptr;
    std::error_code renameError;
    if (closed) std::filesystem::rename(temporary_, path_, renameError);
    // The committed flag stays false here, so the destructor still removes the temporary file.
    if (!closed || renameError) {
        error_ = "cannot write " + path_;
        return false;
    }
    committed_ = true;
    return true;
}
