#include "tools/render/wav_stream_header.h"

namespace {

constexpr uint32_t kUnknownLength = 0xFFFFFFFFu;
constexpr uint16_t kIeeeFloat = 3;
constexpr uint16_t kBytesPerSample = 4;

void tag(std::string &bytes, const char *name) { bytes.append(name, 4); }

// RIFF fields are little-endian whatever the machine.
void little(std::string &bytes, uint64_t value, int size) {
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFFu));
}

}  // namespace

std::string floatWavStreamHeader(uint32_t sampleRate, uint16_t channels, uint64_t frames) {
    const uint64_t blockAlign = uint64_t{channels} * kBytesPerSample;
    // RIFF size: "WAVE", the fmt chunk (8 + 18), the fact chunk (8 + 4), the data chunk's header (8), the data.
    constexpr uint64_t kChunksBeforeData = 4 + 26 + 12 + 8;
    const uint64_t dataBytes = frames * blockAlign;
    const bool known = frames > 0 && kChunksBeforeData + dataBytes < kUnknownLength;
    std::string bytes;
    tag(bytes, "RIFF");
    little(bytes, known ? kChunksBeforeData + dataBytes : kUnknownLength, 4);
    tag(bytes, "WAVE");
    tag(bytes, "fmt ");
    little(bytes, 18, 4);
    little(bytes, kIeeeFloat, 2);
    little(bytes, channels, 2);
    little(bytes, sampleRate, 4);
    little(bytes, sampleRate * blockAlign, 4);
    little(bytes, blockAlign, 2);
    little(bytes, 8 * kBytesPerSample, 2);
    little(bytes, 0, 2);  // no extension to the format
    // A format other than integer PCM carries its frame count in a fact chunk.
    tag(bytes, "fact");
    little(bytes, 4, 4);
    little(bytes, known ? frames : kUnknownLength, 4);
    tag(bytes, "data");
    little(bytes, known ? dataBytes : kUnknownLength, 4);
    return bytes;
}
