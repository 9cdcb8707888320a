// Writes the LV2 bundle's Turtle files into a folder (at build time).
#include <fstream>
#include <iostream>
#include <string>

#include "formats/lv2/ttl/ttl_writer.h"

namespace {

bool write(const std::string &path, const std::string &text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    // Closing flushes what is still buffered, so a disk that fills up at the last moment shows in
    // the stream's state tested next.
    file.close();
    if (!file) std::cerr << "cannot write " << path << '\n';
    return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3 && argc != 4) {
        std::cerr << "usage: orvelin-lv2-ttl FOLDER LIBRARY-FILE-NAME [UI-LIBRARY-FILE-NAME]\n";
        return 2;
    }
    const std::string folder = argv[1];
    // The first file that fails stops the rest and gives exit status 1, which fails the build
    // step; wrong arguments give 2.
    const bool ok = write(folder + "/manifest.ttl", manifestTtl(argv[2], argc == 4 ? argv[3] : "")) &&
                    write(folder + "/orvelin-varov.ttl", pluginTtl()) &&
                    write(folder + "/presets.ttl", presetsTtl());
    return ok ? 0 : 1;
}
