// render_difference A B [TOLERANCE]: how far two renders of the same input
// lie apart, sample by sample (the same build of the plug-in for two
// processors, say). Prints the largest difference, where it is, and how many
// samples differ at all; exits 1 when the files differ in length, rate or
// by more than TOLERANCE (0 by default: bit for bit), 2 when one is unreadable.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/render/sound_file.h"

int main(int argc, char **argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: render_difference A B [TOLERANCE]\n");
        return 2;
    }
    const double tolerance = argc == 4 ? std::strtod(argv[3], nullptr) : 0.0;
    StereoAudio a, b;
    std::string error;
    if (!readSoundFile(argv[1], a, error) || !readSoundFile(argv[2], b, error)) {
        std::fprintf(stderr, "render_difference: %s\n", error.c_str());
        return 2;
    }
    if (a.frames() != b.frames() || a.sampleRate != b.sampleRate) {
        std::printf("%s: %zu frames at %g Hz, %s: %zu frames at %g Hz\n", argv[1], a.frames(), a.sampleRate,
                    argv[2], b.frames(), b.sampleRate);
        return 1;
    }

    double largest = 0.0;
    double peak = 0.0;
    size_t where = 0;
    size_t differing = 0;
    for (const auto &[x, y] : {std::pair{&a.left, &b.left}, std::pair{&a.right, &b.right}}) {
        for (size_t i = 0; i < x->size(); ++i) {
            double difference = std::fabs(static_cast<double>((*x)[i]) - static_cast<double>((*y)[i]));
            if (std::isnan(difference)) difference = INFINITY;
            peak = std::fmax(peak, std::fabs(static_cast<double>((*x)[i])));
            if ((*x)[i] != (*y)[i]) ++differing;
            if (difference > largest) {
                largest = difference;
                where = i;
            }
        }
    }
    std::printf("%zu of %zu samples differ; largest difference %.3g at frame %zu (%.1f dB below the peak %.3g)\n",
                differing, 2 * a.frames(), largest, where,
                largest > 0.0 ? 20.0 * std::log10(peak / largest) : INFINITY, peak);
    return largest <= tolerance ? 0 : 1;
}
