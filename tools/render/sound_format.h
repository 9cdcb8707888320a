// The format of an output sound file, chosen by its name's extension among
// the formats libsndfile itself says it writes, so that a build against a
// newer libsndfile writes what that one can without a change here.
#pragma once

#include <optional>
#include <string>

struct SoundFormat {
    int code = 0;      // libsndfile's major format with its subtype
    std::string name;  // libsndfile's name of the major format, e.g. "FLAC (Free Lossless Audio Codec)"
};

// 32-bit float WAV: outputs without an extension, and standard output.
SoundFormat floatWav();
bool isWav(const SoundFormat &format);

// The format for an output called `path`: by its extension, in any case,
// with the subtype that keeps the most of the sound (32-bit float where the
// format has it, else 24-bit, else its own codec); float WAV without an
// extension. Empty, with the reason and the extensions that work, for an
// extension libsndfile cannot write in stereo.
std::optional<SoundFormat> soundFormatFor(const std::string &path, std::string &error);

// Whether `format` can go to a pipe or a device, written front to back with
// no going back: what libsndfile writes into a pipe must read back whole
// (its FLAC, for one, appends a late header fix after the end of a stream).
// WAV always can: its stream header is ours.
bool writesAsStream(const SoundFormat &format);

// ".wav, .flac, ..." for messages: every extension that works, or only
// those that can stream.
std::string writableExtensions();
std::string streamableExtensions();
