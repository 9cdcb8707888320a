// Where orvelin-render writes, without destroying what is there: a regular
// file is written under a temporary name beside it and renamed over it only
// when complete (a symbolic link is followed, and its target replaced); what
// is not a regular file (a device, a FIFO, standard output) is written
// straight through, front to back.
#pragma once

#include <string>

enum class OutputKind {
    File,            // temporary file, renamed into place by commit()
    Stream,          // a device or FIFO, opened as it is
    StandardOutput,  // "-"
};

struct OutputPlan {
    std::string name;  // as given
    OutputKind kind = OutputKind::File;
    std::string path;  // File: where the finished file goes; Stream: what is opened
    bool replaces = false;  // File: a file is there now (its permissions are kept)
};

// Decides how `name` is written, touching nothing. False, saying what is
// wrong, for a folder, a missing or read-only folder, or standard output
// that is a terminal.
bool planOutput(const std::string &name, OutputPlan &plan, std::string &error);

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();  // removes an uncommitted temporary file
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // Opens the stream, or creates the temporary file (removed on Ctrl-C).
    bool open(const OutputPlan &plan, std::string &error);
    // planOutput() and open() in one.
    bool open(const std::string &name, std::string &error);

    int descriptor() const { return descriptor_; }
    bool isStream() const { return plan_.kind != OutputKind::File; }
    const std::string &name() const { return plan_.name; }
    // For messages: the name, or "standard output".
    std::string shownName() const;

    // A file is renamed into place; a stream is closed (standard output stays open).
    bool commit(std::string &error);

private:
    void discard();

    OutputPlan plan_;
    std::string temporary_;
    int descriptor_ = -1;
    bool committed_ = false;
};

// Writes all of `data`, retrying after signals; false with errno set.
bool writeAll(int descriptor, const void *data, size_t size);
