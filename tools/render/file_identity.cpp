/*
 * Tells whether differently spelled names reach one file. An existing file is known by its device
 * and inode, a missing one by its fully resolved path, and a list of names is compared pair by
 * pair. The answer describes the file system at the time of the call, so it has to be asked before
 * any output is created.
 */
#include "tools/render/file_identity.h"

#include <sys/stat.h>

#include <filesystem>

namespace fs = std::filesystem;

std::string followLinks(const std::string &name) {
    std::error_code absoluteError;
    fs::path path = fs::absolute(name, absoluteError);
    // As many hops as the kernel itself follows before it gives up.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat status {};
        // lstat() looks at the link itself, so a link to a missing file is still followed; a
        // missing name or a non-link ends the walk.
        if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) break;
        std::error_code error;
        const fs::path target = fs::read_symlink(path, error);
        if (error) break;
        // A relative target counts from the link's own folder: /a/out pointing to ../b/x becomes
        // /a/../b/x.
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    std::error_code error;
    // Resolves the part of the path that exists and keeps the rest, so a file yet to be created is
    // no error.
    const fs::path resolved = fs::weakly_canonical(path, error);
    return (error ? path.lexically_normal() : resolved).string();
}

FileIdentity identityOf(const std::string &name, int standardStream) {
    FileIdentity identity;
    struct stat status {};
    const bool found = name == "-" ? fstat(standardStream, &status) == 0 : stat(name.c_str(), &status) == 0;
    if (found) {
        identity.exists = true;
        identity.device = status.st_dev;
        identity.inode = status.st_ino;
    } else {
        identity.path = followLinks(name);
    }
    return identity;
}

bool sameFile(const FileIdentity &a, const FileIdentity &b) {
    if (a.exists != b.exists) return false;
    return a.exists ? a.device == b.device && a.inode == b.inode : a.path == b.path;
}

std::string sameFileConflict(const std::vector<NamedFile> &files) {
    std::vector<FileIdentity> identities;
    for (const NamedFile &file : files) identities.push_back(identityOf(file.name, file.standardStream));
    for (size_t later = 1; later < files.size(); ++later) {
        for (size_t earlier = 0; earlier < later; ++earlier) {
            if (!sameFile(identities[earlier], identities[later])) continue;
            return files[later].role + " " + files[later].name + " is the same file as " + files[earlier].role + " " +
                   files[earlier].name + "; nothing was written";
        }
    }
    return {};
}
