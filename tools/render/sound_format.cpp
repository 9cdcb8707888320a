/*
 * Chooses output formats by asking libsndfile what it can do instead of keeping a fixed table. An
 * extension goes through the aliases to the first major format listed with it, a subtype is picked
 * by format checks, and a trial open on a memory file confirms the pair. Streaming is settled by a
 * further trial for formats other than WAV: a short sound goes into a pipe and must read back
 * whole. The extension lists use the same choices as soundFormatFor, so messages and behaviour
 * agree. The list of major formats is kept after its first use, while the trials run again on each
 * call.
 */
#include "tools/render/sound_format.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

struct MajorFormat {
    int format = 0;
    std::string name;
    std::string extension;
};

// Extensions in common use that libsndfile's list spells otherwise.
constexpr std::pair<const char *, const char *> kAliases[] = {{"aif", "aiff"}, {"ogg", "oga"}, {"mp3", "m1a"}};

// Subtypes that keep the most of the sound, best first; a format with none
// of them gets the first subtype libsndfile accepts for it.
constexpr int kPreferredSubtypes[] = {SF_FORMAT_FLOAT, SF_FORMAT_PCM_24, SF_FORMAT_VORBIS,
                                      SF_FORMAT_MPEG_LAYER_III, SF_FORMAT_PCM_16};

// The trials use this one rate, so they do not tell whether a format takes the rate of the real
// output.
constexpr int kProbeRate = 44100;

// The `format` field works both ways: it carries the index in, and libsndfile replaces it with the
// format's code. These commands ask about the library itself, hence the null file.
SF_FORMAT_INFO formatInfo(int command, int index) {
    SF_FORMAT_INFO info{};
    info.format = index;
    sf_command(nullptr, command, &info, sizeof info);
    return info;
}

int formatCount(int command) {
    int count = 0;
    sf_command(nullptr, command, &count, sizeof count);
    return count;
}

// Filled on the first call and then shared. The order is libsndfile's own and must stay so,
// because the first entry with an extension wins.
const std::vector<MajorFormat> &majorFormats() {
    static const std::vector<MajorFormat> formats = [] {
        std::vector<MajorFormat> list;
        for (int i = 0; i < formatCount(SFC_GET_FORMAT_MAJOR_COUNT); ++i) {
            const SF_FORMAT_INFO info = formatInfo(SFC_GET_FORMAT_MAJOR, i);
            list.push_back({info.format, info.name != nullptr ? info.name : "",
                            info.extension != nullptr ? info.extension : ""});
        }
        return list;
    }();
    return formats;
}

// Asks for two channels, so a format that holds only mono is refused.
bool formatAccepted(int code) {
    SF_INFO info{};
    info.samplerate = kProbeRate;
    info.channels = 2;
    info.format = code;
    return sf_format_check(&info) != 0;
}

// Returns 0 when no subtype is accepted, which writableCode takes as "cannot be written". FLAC,
// for example, refuses float and gets 24-bit PCM, the next in the preferred list.
int bestSubtype(int major) {
    for (const int subtype : kPreferredSubtypes) {
        if (formatAccepted(major | subtype)) return subtype;
    }
    for (int i = 0; i < formatCount(SFC_GET_FORMAT_SUBTYPE_COUNT); ++i) {
        const int subtype = formatInfo(SFC_GET_FORMAT_SUBTYPE, i).format;
        if (formatAccepted(major | subtype)) return subtype;
    }
    return 0;
}

// libsndfile's own answer: some formats it lists, and whose check passes,
// still cannot be written to a file descriptor (Sound Designer II needs a
// name). A memory file stands in for the real output.
bool opensOnDescriptor(int code) {
    const int fd = memfd_create("orvelin-format-check", MFD_CLOEXEC);
    if (fd < 0) return true;  // cannot tell: let the real open say
    SF_INFO info{};
    info.samplerate = kProbeRate;
    info.channels = 2;
    info.format = code;
    SNDFILE *file = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (file == nullptr) {
        close(fd);
        return false;
    }
    // The open passed SF_TRUE, so this closes the descriptor too, and the memory file goes with
    // it.
    sf_close(file);
    return true;
}

// The full code for a major format, or 0 when libsndfile cannot write it in stereo.
int writableCode(const MajorFormat &major) {
    const int subtype = bestSubtype(major.format);
    if (subtype == 0 || !opensOnDescriptor(major.format | subtype)) return 0;
    return major.format | subtype;
}

// Without " (" find() gives npos and the whole name is kept; "FLAC (Free Lossless Audio Codec)"
// becomes "FLAC".
std::string shortName(const std::string &name) { return name.substr(0, name.find(" (")); }

// Adds the subtype's name to the short major name, as in "WAV, 32 bit float"; a subtype that is
// not in libsndfile's list leaves the major name alone.
SoundFormat describe(int code, const MajorFormat &major) {
    const int subtype = code & SF_FORMAT_SUBMASK;
    for (int i = 0; i < formatCount(SFC_GET_FORMAT_SUBTYPE_COUNT); ++i) {
        const SF_FORMAT_INFO info = formatInfo(SFC_GET_FORMAT_SUBTYPE, i);
        if (info.format == subtype && info.name != nullptr) return {code, shortName(major.name) + ", " + info.name};
    }
    return {code, shortName(major.name)};
}

// "take.FLAC" gives "flac"; "take" and "take." both give an empty string. The lambda takes
// unsigned char because std::tolower is undefined for negative values.
std::string lowerExtension(const std::string &path) {
    std::string extension = std::filesystem::path(path).extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// Reads a stream back out of memory, as if from a file.
struct MemoryReader {
    // Borrowed: the string must outlive the reader and stay unchanged while libsndfile reads from
    // it.
    const std::string *bytes = nullptr;
    sf_count_t position = 0;

    // The callbacks are static because libsndfile calls them through plain function pointers;
    // `self` is the reader passed to sf_open_virtual.
    static sf_count_t length(void *self) {
        return static_cast<sf_count_t>(static_cast<MemoryReader *>(self)->bytes->size());
    }
    static sf_count_t seek(sf_count_t offset, int whence, void *self) {
        auto *reader = static_cast<MemoryReader *>(self);
        const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? reader->position : length(self);
        const sf_count_t target = base + offset;
        // The end itself is a valid position: with 100 bytes, 100 is accepted and 101 refused. A
        // refused seek leaves the position where it was.
        if (target < 0 || target > length(self)) return -1;
        reader->position = target;
        return target;
    }
    static sf_count_t read(void *into, sf_count_t count, void *self) {
        auto *reader = static_cast<MemoryReader *>(self);
        // Gives fewer bytes near the end and 0 at the end. As seek() keeps the position within the
        // data, the remainder cannot be negative.
        const sf_count_t n = std::min(count, length(self) - reader->position);
        std::memcpy(into, reader->bytes->data() + reader->position, static_cast<size_t>(n));
        reader->position += n;
        return n;
    }
    // The virtual file is opened for reading only; this fills the slot in SF_VIRTUAL_IO and
    // reports nothing written.
    static sf_count_t write(const void *, sf_count_t, void *) { return 0; }
    static sf_count_t tell(void *self) { return static_cast<MemoryReader *>(self)->position; }
};

// One thread writes everything first and reads it afterwards, so the whole output has to fit the
// pipe's buffer. A failure at any step, even in creating the pipe, counts as "cannot stream".
bool roundTripsThroughPipe(int code) {
    constexpr sf_count_t kFrames = 256;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    // A format whose first bytes do not fit the pipe fails instead of hanging.
    fcntl(fds[1], F_SETFL, O_NONBLOCK);
    SF_INFO info{};
    info.samplerate = kProbeRate;
    info.channels = 2;
    info.format = code;
    bool written = false;
    if (SNDFILE *file = sf_open_fd(fds[1], SFM_WRITE, &info, SF_FALSE)) {
        std::array<float, 2 * kFrames> samples{};
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = 0.5f * std::sin(0.05f * static_cast<float>(i));
        written = sf_writef_float(file, samples.data(), kFrames) == kFrames;
        // sf_close stands first in the expression so that it runs even after a short write; what
        // it writes at closing can fail as well, and that counts.
        written = sf_close(file) == 0 && written;
    }
    // SF_FALSE left the descriptor with this function. It must be closed before the reading loop,
    // or read() would wait for more data instead of returning 0 at the end.
    close(fds[1]);
    std::string bytes;
    char chunk[4096];
    for (ssize_t got; (got = read(fds[0], chunk, sizeof chunk)) > 0;) bytes.append(chunk, static_cast<size_t>(got));
    close(fds[0]);
    if (!written) return false;

    MemoryReader reader{&bytes};
    SF_VIRTUAL_IO io{&MemoryReader::length, &MemoryReader::seek, &MemoryReader::read, &MemoryReader::write,
                     &MemoryReader::tell};
    // Headerless sound is read as what it was written as.
    SF_INFO back = (code & SF_FORMAT_TYPEMASK) == SF_FORMAT_RAW ? info : SF_INFO{};
    SNDFILE *file = sf_open_virtual(&io, SFM_READ, &back, &reader);
    if (file == nullptr) return false;
    std::array<float, 2 * kFrames> samples{};
    sf_count_t frames = 0;
    for (sf_count_t got; (got = sf_readf_float(file, samples.data(), kFrames)) > 0;) frames += got;
    // The count must match exactly, so a format that pads the 256 frames fails just as one that
    // loses some. The sample values are not compared.
    const bool whole = frames == kFrames && sf_error(file) == SF_ERR_NO_ERROR;
    sf_close(file);
    return whole;
}

std::string extensionList(bool streamsOnly) {
    std::vector<std::string> seen;
    std::string text;
    for (const MajorFormat &major : majorFormats()) {
        if (std::find(seen.begin(), seen.end(), major.extension) != seen.end()) continue;
        // Noted before the format is tried: if it cannot be written, a later one with the same
        // extension is still passed over, just as soundFormatFor stops at its first match.
        seen.push_back(major.extension);
        const int code = writableCode(major);
        if (code == 0) continue;
        if (streamsOnly && (major.format != SF_FORMAT_WAV && !roundTripsThroughPipe(code))) continue;
        text += (text.empty() ? "." : ", .") + major.extension;
        // Aliases follow their listed spelling after a slash, as in ".aiff/.aif".
        for (const auto &[alias, extension] : kAliases) {
            if (major.extension == extension) text += std::string("/.") + alias;
        }
    }
    return text;
}

}  // namespace

SoundFormat floatWav() { return {SF_FORMAT_WAV | SF_FORMAT_FLOAT, "WAV, 32 bit float"}; }

bool isWav(const SoundFormat &format) { return (format.code & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV; }

std::optional<SoundFormat> soundFormatFor(const std::string &path, std::string &error) {
    std::string extension = lowerExtension(path);
    if (path == "-" || extension.empty()) return floatWav();
    // Kept for the message, so that a refused ".mp3" is not reported as ".m1a".
    const std::string given = extension;
    for (const auto &[alias, listed] : kAliases) {
        if (extension == alias) extension = listed;
    }
    // The first listed format wins a shared extension: WAV (Microsoft) comes
    // before the other formats that also use ".wav".
    for (const MajorFormat &major : majorFormats()) {
        if (major.extension != extension) continue;
        if (const int code = writableCode(major)) return describe(code, major);
        // The first match is final: a later format that shares the extension is not tried in its
        // place.
        break;
    }
    error = "cannot write ." + given + " files; the extensions that work are " + writableExtensions();
    return std::nullopt;
}

// WAV is answered without a trial; another format goes through the pipe on each call.
bool writesAsStream(const SoundFormat &format) { return isWav(format) || roundTripsThroughPipe(format.code); }

std::string writableExtensions() { return extensionList(false); }

std::string streamableExtensions() { return extensionList(true); }
