#include "bridge/support_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <system_error>

#include "bridge/ascii_text.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSupportFolderName = "ORVELINCloud";

// $TMPDIR as set, else /tmp. Not checked for existence: the folder under it
// is created with its parents, and a temporary folder that cannot be used
// must not move the files anywhere else.
fs::path temporaryFolder() {
    const char *value = std::getenv("TMPDIR");
    if (value != nullptr && *value == '/') return fs::path(value);
    return fs::path("/tmp");
}

// Relative values are ignored, as the base-directory convention says: they
// would depend on whatever the host's working folder happens to be.
std::optional<fs::path> absoluteFromEnvironment(const char *variable) {
    const char *value = std::getenv(variable);
    if (value == nullptr || *value == '\0') return std::nullopt;
    fs::path path(value);
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

fs::path supportBase() {
    if (std::optional<fs::path> data = absoluteFromEnvironment("XDG_DATA_HOME")) return *data;
    if (std::optional<fs::path> home = absoluteFromEnvironment("HOME")) return *home / ".local" / "share";
    return temporaryFolder();
}

bool createFolder(const fs::path &folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    return !error && fs::is_directory(folder, error);
}

// Hidden, so a listing of the cache does not show half-written files, and
// unique per process, call and chance, so concurrent writers never share one.
// A page could send a name of this form; the exclusive open then fails and
// another name is drawn.
std::string temporaryName() {
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937_64 random{std::random_device{}()};
    char name[64];
    std::snprintf(name, sizeof name, ".orvelin-%d-%u-%016llx.tmp", static_cast<int>(getpid()), counter.fetch_add(1),
                  static_cast<unsigned long long>(random()));
    return name;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

std::string_view supportFolderName(SupportFolder folder) noexcept {
    switch (folder) {
        case SupportFolder::Samples:
            return "Samples";
        case SupportFolder::Midi:
            return "MIDI";
        case SupportFolder::Presets:
            return "Presets";
    }
    return "Samples";
}

fs::path orvelinSupportDir(SupportFolder folder) {
    const fs::path preferred = supportBase() / kSupportFolderName / supportFolderName(folder);
    if (createFolder(preferred)) return preferred;
    const fs::path fallback = temporaryFolder() / kSupportFolderName / supportFolderName(folder);
    createFolder(fallback);
    return fallback;
}

std::string sanitizeFileName(std::optional<std::string_view> name, std::string_view fallback) {
    if (!name || name->empty()) return std::string(fallback);
    std::string_view component = "/";
    if (const std::size_t lastKept = name->find_last_not_of('/'); lastKept != std::string_view::npos) {
        component = name->substr(0, lastKept + 1);
        if (const std::size_t slash = component.rfind('/'); slash != std::string_view::npos) {
            component.remove_prefix(slash + 1);
        }
    }
    std::string result(component);
    std::replace(result.begin(), result.end(), '/', '_');
    std::replace(result.begin(), result.end(), ':', '_');
    std::replace(result.begin(), result.end(), '\0', '_');
    if (result.empty() || result == "." || result == "..") return std::string(fallback);
    return result;
}

SupportFolder cacheFolderFor(std::string_view cleanName) noexcept {
    constexpr std::string_view suffix = ".mid";
    if (cleanName.size() < suffix.size()) return SupportFolder::Samples;
    const std::string_view tail = cleanName.substr(cleanName.size() - suffix.size());
    const bool midi =
        std::equal(tail.begin(), tail.end(), suffix.begin(), [](char a, char b) { return asciiLower(a) == b; });
    return midi ? SupportFolder::Midi : SupportFolder::Samples;
}

bool writeFileAtomically(const fs::path &file, std::string_view bytes) {
    const fs::path folder = file.parent_path();
    fs::path temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temporary = folder / temporaryName();
        // The mode leaves the final permissions to the user's umask, as for
        // any file the user's programs create.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    // Flushed before the rename, so that a crash cannot leave the new name
    // pointing at a file whose data never reached the disk.
    bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    written = ::close(fd) == 0 && written;
    if (written && ::rename(temporary.c_str(), file.c_str()) == 0) return true;
    ::unlink(temporary.c_str());
    return false;
}

std::optional<std::string> readWholeFile(const fs::path &file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat status {};
    std::optional<std::string> content;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        content.emplace();
        content->reserve(static_cast<std::size_t>(status.st_size));
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                content.reset();
                break;
            }
            if (got == 0) break;
            content->append(buffer, static_cast<std::size_t>(got));
        }
    }
    ::close(fd);
    return content;
}
