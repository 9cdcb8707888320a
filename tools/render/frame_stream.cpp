/*
 * Moves stereo sound in blocks from a file or from memory to an output. Sources hand out left and
 * right separately; SoundSink interleaves them and sends them down one of two routes, a libsndfile
 * handle or raw WAV bytes, chosen once in its constructor. When neither route is open, after a
 * failed start or a finished commit(), write() and commit() just return false. Blocks are written
 * first and commit() comes last, since it alone hands the result to the output file for good.
 */
#include "tools/render/frame_stream.h"

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "tools/render/wav_stream_header.h"

namespace {

class SoundFileSource final : public FrameSource {
public:
    SoundFileSource(SNDFILE *file, const SF_INFO &info) : file_(file), info_(info) {}
    // The source owns the handle from construction on.
    ~SoundFileSource() override { sf_close(file_); }

    double sampleRate() const override { return info_.samplerate; }
    size_t totalFrames() const override { return info_.frames > 0 ? static_cast<size_t>(info_.frames) : 0; }
    const std::string &error() const override { return error_; }

    size_t read(float *left, float *right, size_t frames) override {
        const auto channels = static_cast<size_t>(info_.channels);
        // The buffer only grows, so reads of a steady block size allocate once.
        if (buffer_.size() < frames * channels) buffer_.resize(frames * channels);
        const sf_count_t got = sf_readf_float(file_, buffer_.data(), static_cast<sf_count_t>(frames));
        // libsndfile returns no frames both at the end and on failure; its error code tells them
        // apart, and error_ stays empty at a normal end.
        if (got <= 0) {
            if (const int code = sf_error(file_); code != SF_ERR_NO_ERROR) error_ = sf_error_number(code);
            return 0;
        }
        const auto n = static_cast<size_t>(got);
        for (size_t i = 0; i < n; ++i) {
            left[i] = buffer_[i * channels];
            // openSoundFile() admits one or two channels only, so anything but two here is mono.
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
        // position_ never passes the end, so the subtraction cannot wrap; once there, n is 0,
        // which callers take as the end.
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
    // libsndfile opens a folder and then finds no format in it.
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) {
        error = "cannot read " + path + ": it is a folder, not a sound file";
        return nullptr;
    }
    SF_INFO info{};
    SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        // With no handle to ask, a null argument fetches the reason for the last failed open.
        error = "cannot read " + path + ": " + sf_strerror(nullptr);
        return nullptr;
    }
    if (info.channels < 1 || info.channels > 2) {
        // No source owns the handle yet, so each refusal from here on has to close it itself.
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

SoundSink::SoundSink(OutputFile &output, const SoundFormat &format, double sampleRate, size_t expectedFrames)
    : output_(output) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(sampleRate);
    info.channels = 2;
    info.format = format.code;
    if (output.isStream() && isWav(format)) {
        // libsndfile writes WAV only where it can go back to the header: the
        // header goes first, with the length when it is known, and the
        // samples follow as little-endian floats, written here.
        const std::string header =
            floatWavStreamHeader(static_cast<uint32_t>(info.samplerate), 2, expectedFrames);
        if (!writeAll(output.descriptor(), header.data(), header.size())) {
            fail(std::strerror(errno));
            return;
        }
        expectedFrames_ = expectedFrames;
        wavStream_ = true;
        return;
    }
    // SF_FALSE keeps sf_close() from closing the descriptor, which belongs to the OutputFile and
    // is still needed for its commit.
    file_ = sf_open_fd(output.descriptor(), SFM_WRITE, &info, SF_FALSE);
    if (file_ == nullptr) {
        fail(sf_strerror(nullptr));
        return;
    }
    // Integer formats wrap around at full scale unless told to clip.
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

namespace {

// Swaps the bytes in place on a big-endian machine and does nothing elsewhere, so the buffer may
// no longer hold usable floats afterwards.
void toLittleEndian(float *samples, size_t count) {
    if constexpr (std::endian::native == std::endian::big) {
        for (size_t i = 0; i < count; ++i) {
            uint32_t bits = 0;
            std::memcpy(&bits, &samples[i], sizeof bits);
            bits = __builtin_bswap32(bits);
            std::memcpy(&samples[i], &bits, sizeof bits);
        }
    }
}

}  // namespace

SoundSink::~SoundSink() {
    // Reached with an open handle only if commit() did not run; this closes the sound but does not
    // commit the output.
    if (file_ != nullptr) sf_close(file_);
}

bool SoundSink::fail(const std::string &why) {
    // The first reason is kept, as later failures tend to follow from it. Returning false lets
    // callers fail and return in one statement.
    if (error_.empty()) error_ = "cannot write " + output_.shownName() + ": " + why;
    return false;
}

bool SoundSink::write(const float *left, const float *right, size_t frames) {
    if (file_ == nullptr && !wavStream_) return false;
    // Only the WAV stream route sets expectedFrames_; 0 switches the check off. With 1000
    // announced and 900 written, a block of 200 is refused whole, before any of it goes out.
    if (expectedFrames_ > 0 && writtenFrames_ + frames > expectedFrames_) {
        return fail("more frames came than the stream's header announced");
    }
    // Two floats per frame. The old contents need no copying, as the loop below refills the buffer
    // for each block.
    if (capacity_ < frames) {
        interleaved_ = std::make_unique<float[]>(2 * frames);
        capacity_ = frames;
    }
    for (size_t i = 0; i < frames; ++i) {
        interleaved_[2 * i] = left[i];
        interleaved_[2 * i + 1] = right[i];
    }
    if (wavStream_) {
        toLittleEndian(interleaved_.get(), 2 * frames);
        if (!writeAll(output_.descriptor(), interleaved_.get(), 2 * frames * sizeof(float))) {
            return fail(std::strerror(errno));
        }
    } else if (const auto count = static_cast<sf_count_t>(frames);
               sf_writef_float(file_, interleaved_.get(), count) != count) {
        return fail(sf_strerror(file_));
    }
    writtenFrames_ += frames;
    return true;
}

bool SoundSink::commit() {
    if (file_ == nullptr && !wavStream_) return false;
    if (file_ != nullptr) {
        // Closing can still write data and complete the header, so its result counts. The handle
        // is cleared whatever the result, or the destructor would close it a second time.
        const int closed = sf_close(file_);
        file_ = nullptr;
        if (closed != 0) return fail(sf_error_number(closed));
    }
    wavStream_ = false;
    // A header already sent down a stream cannot be corrected, so 900 frames after an announced
    // 1000 is a failure and the output is not committed.
    if (expectedFrames_ > 0 && writtenFrames_ != expectedFrames_) {
        return fail("the stream's header announced " + std::to_string(expectedFrames_) + " frames, but " +
                    std::to_string(writtenFrames_) + " came");
    }
    std::string why;
    // The output's own message is taken as it stands, without the prefix that fail() adds.
    if (!output_.commit(why)) {
        error_ = why;
        return false;
    }
    return true;
}
