/*
 * Turns an output name into a plan, then carries that plan out and keeps the result only if
 * commit() succeeds. planOutput() inspects the name without changing the file system; open() acts
 * on the plan and leaves a descriptor for the caller to fill, for instance with writeAll(). A File
 * goes to a temporary name that commit() renames over the target, while discard() removes it if no
 * commit succeeded. The interrupt registry is kept in step with temporary_, so the name is
 * registered before the file exists and released after it is renamed or unlinked.
 */
#include "tools/render/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "tools/render/file_identity.h"
#include "tools/render/interrupt_cleanup.h"

namespace fs = std::filesystem;

namespace {

// A bare "out.wav" has an empty parent path, which would fail the folder checks, so it becomes
// "."; "/a/out.wav" gives "/a".
std::string folderOf(const std::string &path) {
    const fs::path parent = fs::path(path).parent_path();
    return parent.empty() ? "." : parent.string();
}

// Reads errno as it is now, so call it before any cleanup that could overwrite the failed call's
// value.
std::string reason() { return std::strerror(errno); }

}  // namespace

bool planOutput(const std::string &name, OutputPlan &plan, std::string &error) {
    plan = OutputPlan{};
    plan.name = name;
    if (name.empty()) {
        error = "an output needs a file name, not an empty one";
        return false;
    }
    if (name == "-") {
        if (isatty(STDOUT_FILENO) != 0) {
            error = "standard output is a terminal: -o - writes sound data, so send it into a file or a program "
                    "(orvelin-render IN -o - > out.wav, or | another-program)";
            return false;
        }
        plan.kind = OutputKind::StandardOutput;
        return true;
    }
    struct stat status {};
    // stat() follows symbolic links, so a link to a folder or a device is judged by what it points
    // to.
    if (stat(name.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) {
            error = "cannot write " + name + ": it is a folder; give a file name, such as " +
                    (fs::path(name) / "out.wav").string();
            return false;
        }
        if (!S_ISREG(status.st_mode)) {
            plan.kind = OutputKind::Stream;
            plan.path = name;
            return true;
        }
        // ENOENT is the one stat() failure that passes: it means a new file, and replaces stays
        // false.
        plan.replaces = true;
    } else if (errno != ENOENT) {
        error = "cannot write " + name + ": " + reason();
        return false;
    }
    plan.path = followLinks(name);
    const std::string folder = folderOf(plan.path);
    // Write permission is needed on the folder, not on the old file, because the temporary file is
    // created there and then renamed.
    if (!fs::is_directory(folder) || access(folder.c_str(), W_OK) != 0) {
        error = "cannot write " + name + ": the folder " + folder + " does not exist or is not writable";
        return false;
    }
    return true;
}

OutputFile::~OutputFile() { discard(); }

bool OutputFile::open(const std::string &name, std::string &error) {
    // The plan is made in a local variable, so a refused name leaves an output that is already
    // open untouched.
    OutputPlan plan;
    return planOutput(name, plan, error) && open(plan, error);
}

bool OutputFile::open(const OutputPlan &plan, std::string &error) {
    // Drops whatever an earlier open() left, and must run before plan_ changes because discard()
    // looks at the old kind to decide whether to close.
    discard();
    plan_ = plan;
    committed_ = false;
    switch (plan.kind) {
        case OutputKind::StandardOutput:
            descriptor_ = STDOUT_FILENO;
            return true;
        case OutputKind::Stream:
            // Neither created nor truncated: it is a device or a FIFO, as planned.
            descriptor_ = ::open(plan.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (descriptor_ < 0) {
                error = "cannot write " + plan.name + ": " + reason();
                return false;
            }
            return true;
        case OutputKind::File:
            break;
    }
    const fs::path target(plan.path);
    // The temporary file shares the target's folder so that rename() stays within one file system.
    // For "/a/out.wav" and process 4242 it is "/a/.out.wav.4242.part".
    temporary_ = (target.parent_path() / ("." + target.filename().string() + "." + std::to_string(getpid()) + ".part"))
                     .string();
    // Registered before it is created, so there is no moment when an interrupt would leave an
    // unknown file behind.
    if (!removeOnInterrupt(temporary_, plan.name)) {
        error = "cannot write " + plan.name + ": too many outputs or too long a path";
        temporary_.clear();
        return false;
    }
    // O_EXCL makes an existing file of that name an error instead of overwriting it.
    descriptor_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor_ < 0) {
        error = "cannot write " + plan.name + ": cannot create " + temporary_ + ": " + reason();
        forgetOnInterrupt(temporary_);
        temporary_.clear();
        return false;
    }
    // The replaced file's permissions (and, for root, its owner) carry over.
    struct stat status {};
    if (plan.replaces && stat(plan.path.c_str(), &status) == 0) {
        fchmod(descriptor_, status.st_mode & 07777);
        // Failing that, root owns the new file: the sound is what matters.
        if (geteuid() == 0) {
            [[maybe_unused]] const int owned = fchown(descriptor_, status.st_uid, status.st_gid);
        }
    }
    return true;
}

std::string OutputFile::shownName() const {
    return plan_.kind == OutputKind::StandardOutput ? "standard output" : plan_.name;
}

bool OutputFile::commit(std::string &error) {
    if (descriptor_ < 0) {
        error = "cannot write " + shownName() + ": it is not open";
        return false;
    }
    if (plan_.kind == OutputKind::StandardOutput) {
        descriptor_ = -1;
        committed_ = true;
        return true;
    }
    // Closing can report a write error that was delayed until now, so it is checked before the
    // rename. The descriptor is given up even on failure, which keeps discard() from closing it
    // again.
    const int closed = close(descriptor_);
    descriptor_ = -1;
    if (closed != 0) {
        error = "cannot write " + shownName() + ": " + reason();
        return false;
    }
    // On failure committed_ stays false and temporary_ stays set, so discard() later unlinks the
    // unfinished file and the old target survives.
    if (plan_.kind == OutputKind::File && rename(temporary_.c_str(), plan_.path.c_str()) != 0) {
        error = "cannot write " + shownName() + ": " + reason();
        return false;
    }
    committed_ = true;
    if (!temporary_.empty()) forgetOnInterrupt(temporary_);
    return true;
}

void OutputFile::discard() {
    if (descriptor_ >= 0 && plan_.kind != OutputKind::StandardOutput) close(descriptor_);
    descriptor_ = -1;
    if (!temporary_.empty()) {
        // After a successful commit the temporary name has already been renamed away, so there is
        // nothing to unlink.
        if (!committed_) unlink(temporary_.c_str());
        forgetOnInterrupt(temporary_);
        temporary_.clear();
    }
}

bool writeAll(int descriptor, const void *data, size_t size) {
    const auto *bytes = static_cast<const char *>(data);
    while (size > 0) {
        // A write may take only part of the data: of 10 bytes it may accept 4, and the loop then
        // offers the remaining 6.
        const ssize_t written = write(descriptor, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            // A zero return sets no errno, yet callers read errno for the reason, so one is
            // supplied.
            if (written == 0) errno = EIO;
            return false;
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}
