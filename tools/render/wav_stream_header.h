// The header of a 32-bit float WAV stream, for outputs that cannot go back
// to fix a header once the sound is written (pipes, standard output,
// devices), which libsndfile will not write WAV to.
#pragma once

#include <cstdint>
#include <string>

// With `frames` known the lengths are exact; with 0 they are the largest a
// RIFF field holds, which readers take as "until the stream ends".
std::string floatWavStreamHeader(uint32_t sampleRate, uint16_t channels, uint64_t frames);
