/*
 * Moves whole sounds between files and memory on top of the streaming classes, draining a
 * FrameSource into two channel vectors of equal length or handing such vectors to a SoundSink in
 * one write.
 */
#include "tools/render/sound_file.h"

#include <memory>

#include "tools/render/frame_stream.h"
#include "tools/render/output_file.h"
#include "tools/render/sound_format.h"

bool readSoundFile(const std::string &path, StereoAudio &audio, std::string &error) {
    const std::unique_ptr<FrameSource> source = openSoundFile(path, error);
    if (!source) return false;
    audio.sampleRate = source->sampleRate();
    // The announced total is only a starting size; the count of frames really read decides the
    // final length.
    audio.left.assign(source->totalFrames(), 0.0f);
    audio.right.assign(source->totalFrames(), 0.0f);
    size_t frames = 0;
    constexpr size_t kChunk = 4096;
    for (;;) {
        // A read may fill a whole chunk, so that much room must exist even at the end: after 4096
        // of 4096 frames the vectors grow to 8192 for the call that returns 0.
        if (audio.left.size() < frames + kChunk) {
            audio.left.resize(frames + kChunk);
            audio.right.resize(frames + kChunk);
        }
        const size_t got = source->read(audio.left.data() + frames, audio.right.data() + frames, kChunk);
        if (got == 0) break;
        frames += got;
    }
    audio.left.resize(frames);
    audio.right.resize(frames);
    // The loop ends on 0 alone, so an error is told from the end of the sound here; `audio` then
    // keeps the frames read before it.
    if (!source->error().empty()) {
        error = "cannot read " + path + ": " + source->error();
        return false;
    }
    return true;
}

bool writeFloatWav(const std::string &path, const StereoAudio &audio, std::string &error) {
    OutputFile output;
    if (!output.open(path, error)) return false;
    SoundSink sink(output, floatWav(), audio.sampleRate, audio.frames());
    // The tests stop at the first failure, so commit() is reached only after a complete write.
    if (!sink.ok() || !sink.write(audio.left.data(), audio.right.data(), audio.frames()) || !sink.commit()) {
        error = sink.error();
        return false;
    }
    return true;
}
