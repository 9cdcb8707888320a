/*
 * Settles on a path to the plug-in bundle by falling from the caller's choice to the environment
 * and then to folders relative to the executable.
 */
#include "tools/unit_loader/bundle_location.h"

#include <cstdlib>
#include <filesystem>

namespace {

std::string executableFolder() {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    // Where the link cannot be read, the search starts from the working directory.
    return error ? std::string(".") : self.parent_path().string();
}

}  // namespace

std::string findBundle(const std::string &given) {
    if (!given.empty()) return given;
    if (const char *fromEnvironment = std::getenv("ORVELIN_BUNDLE")) return fromEnvironment;
    const std::string folder = executableFolder();
    // Beside the build's programs, or where make install puts it.
    for (const std::string &candidate : {folder + "/../OrvelinVarov.component", folder + "/OrvelinVarov.component",
                                         folder + "/../lib/orvelin-varov/OrvelinVarov.component"}) {
        // A folder without its Info.plist does not count, so the search moves on.
        if (std::filesystem::exists(candidate + "/Contents/Info.plist")) return candidate;
    }
    // Nothing matched: this path failed the check above, and callers must expect loading to fail.
    return folder + "/../OrvelinVarov.component";
}
