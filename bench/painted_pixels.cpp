// How much of the page the web process paints a frame, for the editor's
// benchmark. Preloaded into a WebKit web process painting without
// compositing: each frame it paints into new shared memory the size of the
// frame's damaged bounding box, whose pages start out zero, and the page is
// opaque, so the pixels left zero when the process lets go of the memory were
// not painted. Appends "<pixels of the box> <pixels painted>" a frame to the
// file ORVELIN_PAINTED_LOG names; does nothing in any other process. (The
// project builds with hidden symbols: the two calls it stands in for are
// exported by hand.)
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

struct Mapping {
    void *start = nullptr;
    size_t length = 0;
};

std::mutex mappingsMutex;
std::array<Mapping, 64> mappings;

bool inWebProcess() {
    static const bool web = [] {
        char name[32] = {};
        const int fd = open("/proc/self/comm", O_RDONLY);
        if (fd < 0) return false;
        const ssize_t got = read(fd, name, sizeof name - 1);
        close(fd);
        return got > 0 && std::strncmp(name, "WebKitWebProces", 15) == 0 && std::getenv("ORVELIN_PAINTED_LOG");
    }();
    return web;
}

bool isWebKitSharedMemory(int fd) {
    char link[64], target[256] = {};
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t got = readlink(link, target, sizeof target - 1);
    return got > 0 && std::strstr(target, "WebKitSharedMemory") != nullptr;
}

void logFrame(const Mapping &m) {
    const auto *pixels = static_cast<const uint32_t *>(m.start);
    const size_t count = m.length / sizeof(uint32_t);
    size_t painted = 0;
    for (size_t i = 0; i < count; ++i) painted += pixels[i] != 0;
    const int fd = open(std::getenv("ORVELIN_PAINTED_LOG"), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0) return;
    char line[64];
    const int length = std::snprintf(line, sizeof line, "%zu %zu\n", count, painted);
    if (write(fd, line, static_cast<size_t>(length)) != length) {
        // A line lost is a frame the summary does not count.
    }
    close(fd);
}

template <typename Function>
Function next(const char *name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void *mmap(void *address, size_t length, int protection, int flags, int fd, off_t offset) {
    static const auto real = next<void *(*)(void *, size_t, int, int, int, off_t)>("mmap");
    void *start = real(address, length, protection, flags, fd, offset);
    if (start != MAP_FAILED && fd >= 0 && (protection & PROT_WRITE) != 0 && inWebProcess() &&
        isWebKitSharedMemory(fd)) {
        const std::lock_guard<std::mutex> lock(mappingsMutex);
        for (Mapping &m : mappings) {
            if (m.start == nullptr) {
                m = {start, length};
                break;
            }
        }
    }
    return start;
}

extern "C" __attribute__((visibility("default"))) int munmap(void *address, size_t length) {
    static const auto real = next<int (*)(void *, size_t)>("munmap");
    if (inWebProcess()) {
        const std::lock_guard<std::mutex> lock(mappingsMutex);
        for (Mapping &m : mappings) {
            if (m.start == address) {
                logFrame(m);
                m = {};
            }
        }
    }
    return real(address, length);
}
