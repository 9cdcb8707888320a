// Where orvelin-render writes, and that it never destroys what it writes
// over: devices and FIFOs are written through and stay what they are,
// standard output carries the sound alone, links are followed, no output
// may be the input or another output, and Ctrl-C leaves nothing behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tools/render/sound_file.h"
#include "tools/render/wav_stream_header.h"
#include "tests/unit/tools/render/render_program.h"

using namespace render_program;
namespace fs = std::filesystem;

namespace {

// Runs the render program as a child process and judges it by exit status, output streams and what
// is left on disk. start() forks and wires the descriptors, finish() drains the pipe and reaps the
// child, and the fixture's run() joins the two for tests that need no hand on the process in
// between. Tests that cut a pipe or send a signal call start() and finish() themselves, and then
// remove stderr.txt by hand. FifoReader listens on a second thread while the program runs, so it
// has to exist before run() is called. The input made in SetUp() is what lossless outputs are
// compared with.
constexpr size_t kFrames = 9000;

// Exactly one of the two numbers tells how the child ended: after a normal exit `signal` stays 0,
// and after a fatal signal `exitCode` is -1.
struct Outcome {
    int exitCode = -1;
    int signal = 0;   // when a signal ended it
    std::string out;  // standard output alone
    std::string err;
};

// Starts `command` without a shell. Its standard error goes to `errPath`,
// its standard output into the pipe returned in `out` (or /dev/null), its
// standard input from `inFd`.
pid_t start(std::vector<std::string> command, int inFd, const std::string &errPath, int *out) {
    int outPipe[2] = {-1, -1};
    // Close-on-exec: the program must hold no end of its own pipes, or it would never see their end.
    if (out != nullptr && pipe2(outPipe, O_CLOEXEC) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        // dup2 leaves the copy without close-on-exec, so descriptors 0, 1 and 2 survive the exec
        // while the O_CLOEXEC pipe ends they came from do not.
        dup2(inFd, STDIN_FILENO);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(err, STDERR_FILENO);
        if (out != nullptr) {
            dup2(outPipe[1], STDOUT_FILENO);
            close(outPipe[0]);
        } else {
            dup2(open("/dev/null", O_WRONLY), STDOUT_FILENO);
        }
        std::vector<char *> argv;
        // The pointers lead into the strings of `command`, which must stay unchanged until the
        // exec; execvp also needs the closing null pointer.
        for (std::string &argument : command) argv.push_back(argument.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Reached only if the exec failed. _exit skips the exit handlers and stdio buffers
        // inherited from the test process, which would otherwise run or be flushed twice; 127 is
        // the shell's code for a command not found.
        _exit(127);
    }
    if (out != nullptr) {
        // The parent must drop its copy of the write end, or the read loop in finish() would never
        // see the end of the stream.
        close(outPipe[1]);
        *out = outPipe[0];
    }
    return pid;
}

std::string slurp(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Reads to the end of the pipe before waiting. The other way round, a child with more output than
// the pipe holds would block in write while the parent blocks in waitpid. Pass -1 for `out` when
// there is no pipe or it is already closed; the descriptor is closed here otherwise.
Outcome finish(pid_t pid, int out, const std::string &errPath) {
    Outcome outcome;
    if (out >= 0) {
        char chunk[65536];
        for (ssize_t got; (got = read(out, chunk, sizeof chunk)) > 0;) outcome.out.append(chunk, static_cast<size_t>(got));
        close(out);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    outcome.err = slurp(errPath);
    return outcome;
}

// What a FIFO carried, read by libsndfile as any program reading it would.
struct FifoReading {
    // Stays 0 unless libsndfile could open the stream.
    int format = 0;
    std::vector<float> samples;
    std::string error;
};

// Holds the FIFO open for reading from the start, so that the program's
// open never waits, and reads whatever comes once something does. Nothing
// here can hang: finish() ends a reader that was never written to, even if
// the program replaced the FIFO instead of writing into it.
class FifoReader {
public:
    // Opening a FIFO for reading with O_NONBLOCK returns at once even without a writer, and from
    // then on a writer's open finds its reader. The thread starts in the constructor's body, when
    // the members it uses are already initialised.
    explicit FifoReader(const std::string &path) : fifo_(open(path.c_str(), O_RDONLY | O_NONBLOCK)) {
        if (pipe(stop_) != 0) stop_[0] = stop_[1] = -1;
        thread_ = std::thread([this] { read(); });
    }
    // Covers a test that returns early on a failed assertion: destroying a thread that is still
    // joinable would terminate the whole test program. After an explicit finish() the thread is no
    // longer joinable, so nothing runs twice.
    ~FifoReader() {
        if (thread_.joinable()) finish();
    }
    // Call it once, after the program has ended. The byte only wakes a poll that is still waiting;
    // if sound has begun to arrive the thread no longer looks at the stop pipe, and join() waits
    // until the stream is read to its end. Only after the join may `reading_` be read here.
    FifoReading finish() {
        const char stop = 1;
        if (write(stop_[1], &stop, 1) != 1) reading_.error = "cannot stop the reader";
        thread_.join();
        close(stop_[0]);
        close(stop_[1]);
        return reading_;
    }

private:
    void read() {
        pollfd waiting[2] = {{fifo_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        poll(waiting, 2, 120000);
        // The FIFO is looked at first, so a stream that has come is still read when the stop byte
        // is there too. POLLHUP counts as something coming: a writer that opened the FIFO and
        // closed it without a byte is then reported by libsndfile's error, not as "nothing came".
        if ((waiting[0].revents & (POLLIN | POLLHUP)) == 0) {
            reading_.error = "nothing came";
            close(fifo_);
            return;
        }
        // Back to blocking reads: libsndfile has to wait for the program's next block, where a
        // non-blocking read would fail whenever the FIFO is empty for a moment.
        fcntl(fifo_, F_SETFL, fcntl(fifo_, F_GETFL) & ~O_NONBLOCK);
        SF_INFO info{};
        // SF_TRUE hands the descriptor over, so sf_close() closes the FIFO as well.
        SNDFILE *file = sf_open_fd(fifo_, SFM_READ, &info, SF_TRUE);
        if (file == nullptr) {
            // No handle exists after a failed open, so the reason is asked for with a null one.
            reading_.error = sf_strerror(nullptr);
            close(fifo_);
            return;
        }
        reading_.format = info.format;
        std::vector<float> chunk(4096 * static_cast<size_t>(info.channels));
        for (sf_count_t got; (got = sf_readf_float(file, chunk.data(), 4096)) > 0;) {
            // `got` counts frames, not samples: 4096 stereo frames append 8192 floats, and a short
            // last block appends only its own part of `chunk`.
            reading_.samples.insert(reading_.samples.end(), chunk.begin(),
                                    chunk.begin() + got * static_cast<sf_count_t>(info.channels));
        }
        // A read of 0 frames ends the loop for a broken stream as well as for a finished one; only
        // sf_error tells them apart.
        if (sf_error(file) != SF_ERR_NO_ERROR) reading_.error = sf_strerror(file);
        sf_close(file);
    }

    // Belongs to the thread once it runs: read() closes it on each of its ways out.
    int fifo_;
    int stop_[2] = {-1, -1};
    FifoReading reading_;
    std::thread thread_;
};

// Left then right for each frame, the order libsndfile delivers, so that the vectors can be
// compared directly.
std::vector<float> interleaved(const StereoAudio &audio) {
    std::vector<float> samples;
    for (size_t i = 0; i < audio.frames(); ++i) samples.insert(samples.end(), {audio.left[i], audio.right[i]});
    return samples;
}

// lstat, not stat: a symbolic link is judged as itself and not as what it points to. A missing
// path is of no type.
bool isFileType(const std::string &path, mode_t type) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 && (status.st_mode & S_IFMT) == type;
}

class RenderOutputs : public RenderCli {
protected:
    // The base class makes the folder that at() points into, so it goes first. The sound is read
    // back from the file, so comparisons are with what the program itself can read there.
    void SetUp() override {
        RenderCli::SetUp();
        writeFile(at("in.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, kFrames);
        std::string error;
        ASSERT_TRUE(readSoundFile(at("in.wav"), input, error)) << error;
    }

    // Full paths of everything below the test's folder, links and subfolders included. As a set, a
    // listing from before a run compares directly with one from after it.
    std::set<std::string> names() const {
        std::set<std::string> found;
        for (const auto &entry : fs::recursive_directory_iterator(folder)) found.insert(entry.path().string());
        return found;
    }

    void expectNoTemporaryFiles() const {
        for (const std::string &name : names()) EXPECT_EQ(name.find(".part"), std::string::npos) << name;
    }

    // The program with `arguments`, or (`asUser`) under setpriv with those options first.
    Outcome run(std::vector<std::string> arguments, const std::string &stdinPath = "/dev/null",
                std::vector<std::string> asUser = {}) {
        // The program's path goes in front first and setpriv with its options in front of that,
        // which gives: setpriv, options, program, arguments.
        arguments.insert(arguments.begin(), ORVELIN_RENDER_PROGRAM);
        if (!asUser.empty()) {
            asUser.insert(asUser.begin(), "setpriv");
            arguments.insert(arguments.begin(), asUser.begin(), asUser.end());
        }
        const int in = open(stdinPath.c_str(), O_RDONLY);
        int out = -1;
        const pid_t pid = start(arguments, in, at("stderr.txt"), &out);
        close(in);
        const Outcome outcome = finish(pid, out, at("stderr.txt"));
        // Removed so that names() shows only what the program itself left, which the comparison of
        // folder listings relies on.
        fs::remove(at("stderr.txt"));
        return outcome;
    }

    StereoAudio input;
};

TEST_F(RenderOutputs, DevicesAreWrittenThroughAndStayDevices) {
    if (geteuid() != 0) GTEST_SKIP() << "making device nodes needs root";
    // On Linux, character device 1,3 is the null device and 1,7 the one whose writes fail with "No
    // space left on device". Nodes of the test's own are used, so that a program replacing its
    // output cannot harm those in /dev.
    ASSERT_EQ(mknod(at("null").c_str(), S_IFCHR, makedev(1, 3)), 0);
    ASSERT_EQ(mknod(at("full").c_str(), S_IFCHR, makedev(1, 7)), 0);
    // mknod was given no permission bits; the run under another user below needs the write bit for
    // others.
    for (const char *device : {"null", "full"}) chmod(at(device).c_str(), 0666);
    fs::create_symlink("null", at("to-null"));
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        const char *mention;
    };
    const Case cases[] = {
        {{at("in.wav"), "-o", at("null")}, 0, "wrote "},
        {{at("in.wav"), "-o", at("to-null")}, 0, "wrote "},
        {{at("in.wav"), "-o", at("full")}, 1, "No space left on device"},
        {{at("in.wav"), "-o", at("out.wav"), "--meters", at("full")}, 1, "No space left on device"},
        {{at("in.wav"), "-o", at("out.wav"), "--meters", at("null"), "--plot", at("p.svg")}, 0, "wrote "},
    };
    for (const Case &c : cases) {
        const Outcome outcome = run(c.arguments);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.arguments[2] << "\n" << outcome.err << outcome.out;
        EXPECT_NE((outcome.out + outcome.err).find(c.mention), std::string::npos) << outcome.err << outcome.out;
        // Checked after every run: an output renamed into place would turn the node into a regular
        // file, and root is allowed to do that.
        EXPECT_TRUE(isFileType(at("null"), S_IFCHR));
        EXPECT_TRUE(isFileType(at("full"), S_IFCHR));
        EXPECT_TRUE(isFileType(at("to-null"), S_IFLNK));
        expectNoTemporaryFiles();
    }

    // Someone who may write to the device but not into its folder.
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    // The folder is now 0755 and belongs to another user, so this run can create no file beside
    // the device; success means it was written directly. stderr.txt is no obstacle, since start()
    // opens it before setpriv changes the user.
    const Outcome nobody =
        run({at("in.wav"), "-o", at("null")}, "/dev/null", {"--reuid=65534", "--regid=65534", "--clear-groups"});
    EXPECT_EQ(nobody.exitCode, 0) << nobody.err;
    EXPECT_TRUE(isFileType(at("null"), S_IFCHR));
}

TEST_F(RenderOutputs, StandardOutputCarriesTheWavStreamAlone) {
    struct Case {
        std::vector<std::string> arguments;
        std::string stdinPath;
    };
    const Case cases[] = {
        {{at("in.wav"), "-o", "-", "--set", "bypass=true"}, "/dev/null"},
        // Read from a pipe-like standard input, the length is not known: the header says so.
        {{"-", "-o", "-", "--set", "bypass=true"}, at("in.wav")},
        {{at("in.wav"), "-o", "-", "--set", "bypass=true", "--meters", at("m.jsonl")}, "/dev/null"},
    };
    for (const Case &c : cases) {
        const Outcome outcome = run(c.arguments, c.stdinPath);
        ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
        ASSERT_EQ(outcome.out.substr(0, 4), "RIFF");
        // The closing summary has to move to standard error here, as any text among the samples
        // would spoil the stream.
        EXPECT_EQ(outcome.out.find("Rendered"), std::string::npos);
        EXPECT_NE(outcome.err.find("Rendered"), std::string::npos) << outcome.err;
        EXPECT_NE(outcome.err.find("wrote standard output"), std::string::npos) << outcome.err;
        // The temporary stream is destroyed at the end of this statement, so the file is complete
        // before it is read back.
        std::ofstream(at("stream.wav"), std::ios::binary) << outcome.out;
        StereoAudio out;
        std::string error;
        ASSERT_TRUE(readSoundFile(at("stream.wav"), out, error)) << error;
        EXPECT_EQ(interleaved(out), interleaved(input));
    }
    // A reader that stops early: the program fails, leaving no unfinished file.
    const int none = open("/dev/null", O_RDONLY);
    int out = -1;
    // start() is called directly because run() would read the pipe to its end, and here the reader
    // has to leave early.
    const pid_t pid = start({ORVELIN_RENDER_PROGRAM, at("in.wav"), "-o", "-", "--meters", at("m.jsonl")}, none,
                            at("stderr.txt"), &out);
    close(none);
    char first[4096];
    // The sound is 9000 × 8 = 72000 bytes. A default Linux pipe holds 65536, and with the 4096
    // taken here that makes 69632, so the last bytes cannot have been written when the pipe is
    // closed.
    EXPECT_GT(read(out, first, sizeof first), 0);  // less than 9000 frames: the program must write again
    close(out);
    const Outcome cut = finish(pid, -1, at("stderr.txt"));
    EXPECT_EQ(cut.exitCode, 1) << cut.err;
    EXPECT_NE(cut.err.find("cannot write standard output: Broken pipe"), std::string::npos) << cut.err;
    fs::remove(at("stderr.txt"));
    expectNoTemporaryFiles();

    // Sound is no use on a terminal: script(1) gives the program one.
    if (std::system("command -v script > /dev/null") == 0) {
        // The -e option makes script return the program's own exit code, which is what the status
        // below is checked for. The inner single quotes keep paths with spaces whole, and
        // /dev/null takes script's own log.
        const std::string command = "script -qec \"'" + std::string(ORVELIN_RENDER_PROGRAM) + "' '" + at("in.wav") +
                                    "' -o -\" /dev/null > " + at("tty.txt") + " 2>&1";
        const int status = std::system(command.c_str());
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_NE(slurp(at("tty.txt")).find("standard output is a terminal"), std::string::npos) << slurp(at("tty.txt"));
    }
    // Announced lengths are exact: 9000 frames of two floats after the header.
    const Outcome known = run({at("in.wav"), "-o", "-"});
    const std::string header = floatWavStreamHeader(44100, 2, kFrames);
    EXPECT_EQ(known.out.substr(0, header.size()), header);
    EXPECT_EQ(known.out.size(), header.size() + kFrames * 8);
}

TEST_F(RenderOutputs, FifosAreWrittenThroughInTheFormatsThatStream) {
    struct Case {
        const char *name;
        int format;
        bool exact;  // lossless: every sample as it went in
    };
    const Case cases[] = {
        {"plain", SF_FORMAT_WAV | SF_FORMAT_FLOAT, true},
        {"take.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, true},
        {"take.au", SF_FORMAT_AU | SF_FORMAT_FLOAT, true},
        {"take.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, false},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(mkfifo(at(c.name).c_str(), 0644), 0);
        // Must come before the run: without a reader, the program's open for writing would wait.
        // The thread also has to drain the FIFO meanwhile, since 72000 bytes are more than it
        // holds by default.
        FifoReader reader(at(c.name));
        const Outcome outcome = run({at("in.wav"), "-o", at(c.name), "--set", "bypass=true"});
        const FifoReading reading = reader.finish();
        EXPECT_EQ(outcome.exitCode, 0) << c.name << ": " << outcome.err;
        EXPECT_EQ(reading.error, "") << c.name;
        EXPECT_EQ(reading.format, c.format) << c.name;
        EXPECT_EQ(reading.samples.size(), 2 * kFrames) << c.name;
        // Vorbis is lossy, so for it only the format and the count of 18000 samples can be
        // compared.
        if (c.exact) {
            EXPECT_EQ(reading.samples, interleaved(input)) << c.name;
        }
        EXPECT_TRUE(isFileType(at(c.name), S_IFIFO)) << c.name;
        expectNoTemporaryFiles();
    }

    // libsndfile's FLAC cannot end a stream cleanly: refused before the FIFO is opened.
    ASSERT_EQ(mkfifo(at("take.flac").c_str(), 0644), 0);
    FifoReader unread(at("take.flac"));
    const Outcome flac = run({at("in.wav"), "-o", at("take.flac")});
    // "nothing came" shows that the FIFO was not even opened for writing, since an open and close
    // would have woken the poll with POLLHUP.
    EXPECT_EQ(unread.finish().error, "nothing came");
    EXPECT_EQ(flac.exitCode, 1);
    EXPECT_NE(flac.err.find("Formats that stream: "), std::string::npos) << flac.err;
    EXPECT_NE(flac.err.find(".wav"), std::string::npos) << flac.err;
    EXPECT_TRUE(isFileType(at("take.flac"), S_IFIFO));
}

TEST_F(RenderOutputs, EachExtensionGetsItsFormat) {
    struct Case {
        const char *name;
        int format;
    };
    const Case cases[] = {
        {"out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},  {"out.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
        {"out.aiff", SF_FORMAT_AIFF | SF_FORMAT_FLOAT},   {"out.caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT},
        {"out.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III}, {"out", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
    };
    for (const Case &c : cases) {
        const Outcome outcome = run({at("in.wav"), "-o", at(c.name), "--set", "bypass=true"});
        ASSERT_EQ(outcome.exitCode, 0) << c.name << ": " << outcome.err;
        // libsndfile wants the format field to be 0 when it opens an ordinary file for reading.
        SF_INFO info{};
        SNDFILE *file = sf_open(at(c.name).c_str(), SFM_READ, &info);
        ASSERT_NE(file, nullptr) << c.name;
        sf_close(file);
        EXPECT_EQ(info.format, c.format) << c.name;
        EXPECT_EQ(info.frames, static_cast<sf_count_t>(kFrames)) << c.name;
    }
    // An unknown extension ends with code 2, unlike the 1 that a refused FIFO or a full device
    // gives, and no file is created.
    const Outcome mp4 = run({at("in.wav"), "-o", at("out.mp4")});
    EXPECT_EQ(mp4.exitCode, 2);
    EXPECT_NE(mp4.err.find("the extensions that work are"), std::string::npos) << mp4.err;
    EXPECT_FALSE(fs::exists(at("out.mp4")));
}

TEST_F(RenderOutputs, SymbolicLinksAreFollowedAndTheirTargetsReplaced) {
    fs::create_directories(at("takes"));
    fs::create_directories(at("links"));
    // Plain text, so reading this path as sound later succeeds only if its content was really
    // replaced.
    std::ofstream(at("takes/old.wav")) << "an older take";
    // Mode 0640 differs from the usual 0644 of a new file, so the check at the end notices a
    // replacement that does not take over the old permissions.
    fs::permissions(at("takes/old.wav"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("../takes/old.wav", at("links/latest.wav"));
    // The target does not exist yet. A relative target counts from the link's own folder, so the
    // new file has to appear in takes/ and not in links/.
    fs::create_symlink("../takes/new.wav", at("links/dangling.wav"));
    for (const char *link : {"links/latest.wav", "links/dangling.wav"}) {
        const Outcome outcome = run({at("in.wav"), "-o", at(link)});
        EXPECT_EQ(outcome.exitCode, 0) << link << ": " << outcome.err;
        EXPECT_TRUE(isFileType(at(link), S_IFLNK)) << link;
    }
    for (const char *target : {"takes/old.wav", "takes/new.wav"}) {
        StereoAudio out;
        std::string error;
        EXPECT_TRUE(readSoundFile(at(target), out, error)) << target << ": " << error;
        EXPECT_EQ(out.frames(), kFrames) << target;
    }
    EXPECT_EQ(fs::status(at("takes/old.wav")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    expectNoTemporaryFiles();
}

TEST_F(RenderOutputs, NoOutputMayBeTheInputOrAnotherOutput) {
    fs::create_directories(at("sub"));
    fs::create_symlink("in.wav", at("link-to-in.wav"));
    fs::create_symlink("in.wav", at("in-as.svg"));
    // Two names for one file with no link to resolve: comparing resolved paths would not reveal
    // that they are the same.
    fs::create_hard_link(at("in.wav"), at("hard-in.wav"));
    fs::create_symlink("later.wav", at("to-later.wav"));
    struct Case {
        std::vector<std::string> arguments;
        std::string stdinPath = "/dev/null";
    };
    const Case cases[] = {
        {{at("in.wav"), "-o", at("out.wav"), "--meters", at("in.wav")}},
        {{at("in.wav"), "-o", at("in.wav")}},
        {{at("in.wav"), "-o", folder.string() + "/./in.wav"}},
        {{at("in.wav"), "-o", at("link-to-in.wav")}},
        {{at("hard-in.wav"), "-o", at("in.wav")}},
        {{at("in.wav"), "--plot", at("in-as.svg")}},
        {{"-", "-o", at("in.wav")}, at("in.wav")},
        // Outputs that do not exist yet, but are one path.
        {{at("in.wav"), "-o", at("a.wav"), "--meters", at("a.wav")}},
        {{at("in.wav"), "-o", at("a.wav"), "--meters", at("sub/../a.wav")}},
        {{at("in.wav"), "-o", at("to-later.wav"), "--meters", at("later.wav")}},
        {{at("in.wav"), "-o", at("a.wav"), "--meters", at("m.svg"), "--plot", at("m.svg")}},
    };
    const std::string before = slurp(at("in.wav"));
    // Taken after the links are made and before the first run; a refused run may neither add nor
    // remove a name, so the one listing serves for all the cases.
    const std::set<std::string> files = names();
    for (const Case &c : cases) {
        const Outcome outcome = run(c.arguments, c.stdinPath);
        EXPECT_EQ(outcome.exitCode, 1) << c.arguments.back() << "\n" << outcome.err;
        EXPECT_NE(outcome.err.find("is the same file as"), std::string::npos) << outcome.err;
        EXPECT_EQ(slurp(at("in.wav")), before);
        EXPECT_EQ(names(), files) << outcome.err;
    }
}

TEST_F(RenderOutputs, AnInterruptRemovesUnfinishedFilesAndEndsByTheSignal) {
    for (const int signal : {SIGINT, SIGTERM}) {
        std::ofstream(at("out.wav")) << "the take before";
        // A stream of unknown length that stops coming: the render waits mid-way.
        int in[2];
        ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
        const pid_t pid = start({ORVELIN_RENDER_PROGRAM, "-", "-o", at("out.wav"), "--meters", at("m.jsonl"),
                                 "--plot", at("p.svg")},
                                in[0], at("stderr.txt"), nullptr);
        close(in[0]);
        const std::string header = floatWavStreamHeader(44100, 2, 0);
        // 8192 floats are 32768 bytes, which fit with the header into a default Linux pipe, so the
        // writes below do not wait for the program to read.
        const std::vector<float> frames(2 * 4096, 0.25f);
        ASSERT_TRUE(write(in[1], header.data(), header.size()) == static_cast<ssize_t>(header.size()));
        ASSERT_TRUE(write(in[1], frames.data(), frames.size() * 4) == static_cast<ssize_t>(frames.size() * 4));
        size_t unfinished = 0;
        // Waits up to 200 × 50 ms = 10 s for three unfinished files, one each for sound, meters
        // and plot. The count starts anew in each round, as names() lists everything again.
        for (int wait = 0; wait < 200 && unfinished < 3; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            unfinished = 0;
            for (const std::string &name : names()) unfinished += name.find(".part") != std::string::npos ? 1 : 0;
        }
        // Kills the child before the assertion leaves the test, or it would go on waiting for
        // input.
        if (unfinished != 3) kill(pid, SIGKILL);
        ASSERT_EQ(unfinished, 3u) << "the render never got under way";
        kill(pid, signal);
        // The write end stays open until the child is reaped. Closed earlier, it would end the
        // input, and the render could finish normally before the signal took effect.
        const Outcome outcome = finish(pid, -1, at("stderr.txt"));
        close(in[1]);
        // The process must die by the signal itself, not exit with a code, so that a calling shell
        // can tell that it was interrupted.
        EXPECT_EQ(outcome.signal, signal) << outcome.err;
        EXPECT_NE(outcome.err.find(std::string("interrupted by ") + (signal == SIGINT ? "SIGINT" : "SIGTERM")),
                  std::string::npos)
            << outcome.err;
        EXPECT_NE(outcome.err.find(at("out.wav") + " was not written"), std::string::npos) << outcome.err;
        EXPECT_EQ(slurp(at("out.wav")), "the take before");
        EXPECT_FALSE(fs::exists(at("m.jsonl")));
        EXPECT_FALSE(fs::exists(at("p.svg")));
        fs::remove(at("stderr.txt"));
        expectNoTemporaryFiles();
    }
}

}  // namespace
