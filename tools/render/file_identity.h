// Which file a name leads to, so that no output is written over the input or
// over another output, however the names differ: through symbolic links,
// hard links, "./", or "-" for a standard stream.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct FileIdentity {
    bool exists = false;
    dev_t device = 0;  // of an existing file
    ino_t inode = 0;
    std::string path;  // of one not yet there: where it would be created
};

// The path `name` leads to with every symbolic link along it resolved, the
// last one too, even when what it points to does not exist yet.
std::string followLinks(const std::string &name);

// "-" is the standard stream `standardStream` (0 or 1).
FileIdentity identityOf(const std::string &name, int standardStream);

bool sameFile(const FileIdentity &a, const FileIdentity &b);

struct NamedFile {
    std::string role;  // "the input", "-o", "--meters", ...
    std::string name;
    int standardStream = 1;
};

// Names the first two of `files` that are the same file; empty when all differ.
std::string sameFileConflict(const std::vector<NamedFile> &files);
