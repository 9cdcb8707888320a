/*
 * Finds the bundle by asking the dynamic loader which library holds this code, then checking the
 * folders around it.
 */
#include "formats/au/own_bundle.h"

#include <dlfcn.h>

#include <filesystem>

std::string ownBundlePath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&ownBundlePath), &info) == 0 ||
        info.dli_fname == nullptr) {
        return {};
    }
    std::error_code error;
    // Resolves symbolic links, so the folder test below sees where the library really lies; the
    // error code keeps a failure from throwing.
    const std::filesystem::path library = std::filesystem::canonical(info.dli_fname, error);
    if (error) return {};
    // <bundle>/Contents/Linux/<library>
    const std::filesystem::path contents = library.parent_path().parent_path();
    if (library.parent_path().filename() != "Linux" || contents.filename() != "Contents" ||
        !std::filesystem::is_regular_file(contents / "Info.plist", error)) {
        return {};
    }
    return contents.parent_path().string();
}

std::string ownBundleResourcesPath() {
    const std::string bundle = ownBundlePath();
    return bundle.empty() ? std::string{} : bundle + "/Contents/Resources";
}
