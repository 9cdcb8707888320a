/*
 * Moves whole sounds between files and memory through libsndfile, which works with interleaved
 * samples while the program keeps left and right apart. Reading gathers the file in chunks and
 * then splits the channels; writing joins them and goes through a temporary file that is renamed
 * at the end. Both return false with a reason in `error`.
 */
#include "host/sound_file.h"

#include <sndfile.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

// `audio` is changed only after the whole file has been read, so a failure leaves the caller's
// sound as it was.
bool readSoundFile(const std::string &path, StereoAudio &audio, std::string &error) {
    // libsndfile wants the format field zero when it opens an ordinary file for reading.
    SF_INFO info{};
    SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        error = "cannot read " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    if (info.channels < 1 || info.channels > 2) {
        sf_close(file);
        error = path + " has " + std::to_string(info.channels) +
                " channels; only mono and stereo files can be processed";
        return false;
    }
    if (info.samplerate <= 0) {
        sf_close(file);
        error = path + " has no valid sample rate";
        return false;
    }
    std::vector<float> interleaved;
    std::vector<float> chunk(static_cast<size_t>(4096 * info.channels));
    sf_count_t got = 0;
    // Counts are in frames, not samples: 100 frames of a stereo file add 200 floats. The loop
    // relies on what is really read, not on the length stated in the header.
    while ((got = sf_readf_float(file, chunk.data(), 4096)) > 0) {
        interleaved.insert(interleaved.end(), chunk.begin(),
                           chunk.begin() + got * info.channels);
    }
    // The error belongs to the open handle, so it is fetched before closing. It tells a damaged
    // file from a normal end, as both stop the loop.
    const int readError = sf_error(file);
    sf_close(file);
    if (readError != SF_ERR_NO_ERROR) {
        error = "cannot read " + path + ": " + sf_error_number(readError);
        return false;
    }
    const size_t frames = interleaved.size() / static_cast<size_t>(info.channels);
    audio.sampleRate = info.samplerate;
    audio.left.resize(frames);
    audio.right.resize(frames);
    for (size_t i = 0; i < frames; ++i) {
        audio.left[i] = interleaved[i * static_cast<size_t>(info.channels)];
        audio.right[i] = info.channels == 2 ? interleaved[i * 2 + 1] : audio.left[i];
    }
    return true;
}

bool writeFloatWav(const std::string &path, const StereoAudio &audio, std::string &error) {
    const std::filesystem::path target(path);
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    // Kept in the target's own folder, because a rename cannot cross file systems. For
    // "out/voice.wav" and process 4321 the name is "out/.voice.wav.4321.part".
    const std::filesystem::path temporary =
        folder / ("." + target.filename().string() + "." + std::to_string(getpid()) + ".part");

    SF_INFO info{};
    info.samplerate = static_cast<int>(audio.sampleRate);
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE *file = sf_open(temporary.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        error = "cannot write " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    std::vector<float> interleaved(audio.frames() * 2);
    for (size_t i = 0; i < audio.frames(); ++i) {
        interleaved[2 * i] = audio.left[i];
        interleaved[2 * i + 1] = audio.right[i];
    }
    const auto frames = static_cast<sf_count_t>(audio.frames());
    const bool written = sf_writef_float(file, interleaved.data(), frames) == frames;
    // Closed even after a short write, to release the handle. The result counts too, since closing
    // finishes the file.
    const bool closed = sf_close(file) == 0;
    std::error_code renameError;
    if (written && closed) std::filesystem::rename(temporary, target, renameError);
    if (!written || !closed || renameError) {
        // The error code is reused here only so that a failed removal does not throw; the decision
        // has already been made above.
        std::filesystem::remove(temporary, renameError);
        error = "cannot write " + path + (written ? "" : ": the disk may be full");
        return false;
    }
    return true;
}
