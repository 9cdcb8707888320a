// The steps the tests that drive Ardour 7 without a display share: a Lua
// script run by ardour7-lua on the dummy backend, the files of a track's
// takes, and ardour7-export of a session; all with the built bundle first
// on the plug-in path.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/sound_file.h"

namespace ardour_steps {

inline std::string textOf(const std::filesystem::path &path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

inline std::string withPlugin(const std::string &command) {
    return "LV2_PATH=" + std::filesystem::path(ORVELIN_TEST_LV2_BUNDLE).parent_path().string() + ":/usr/lib/lv2 " +
           command;
}

// The script `script` under ardour7-lua, everything it prints into `log`;
// whether it ran to its end within `seconds`.
inline bool runLua(const std::filesystem::path &script, const std::filesystem::path &log, int seconds = 240) {
    return std::system(withPlugin("timeout " + std::to_string(seconds) + " ardour7-lua -- " + script.string() + " > " +
                                  log.string() + " 2>&1")
                           .c_str()) == 0;
}

// The files of the takes a track recorded: in the session's interchange
// folder, named "Take<n>_<track>-<n>..." (a stereo take in a "%L" and a
// "%R" file).
inline std::vector<std::filesystem::path> takesOf(const std::filesystem::path &session, const std::string &track) {
    std::vector<std::filesystem::path> files;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(session / "interchange")) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("Take") && name.find("_" + track + "-") != std::string::npos) files.push_back(entry.path());
    }
    return files;
}

// ardour7-export of the snapshot "session" in `session`, as float, into
// `output`. It now and then aborts after writing its file: a whole file of
// the region's length is taken, else it runs once more. It also hangs now
// and then before it starts (its butler thread and the export wait on each
// other, no plug-in code on any thread's stack); an export takes seconds,
// so one that has not ended in a minute is ended and made again.
inline Sound exported(const std::filesystem::path &session, const std::filesystem::path &output,
                      const std::filesystem::path &log, size_t regionFrames) {
    Sound sound;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool finished = std::system(withPlugin("timeout 60 ardour7-export -b float -o " + output.string() + " " +
                                                     session.string() + " session > " + log.string() + " 2>&1")
                                              .c_str()) == 0;
        sound = soundOf(output);
        if (finished || sound.frames() == regionFrames) break;
    }
    return sound;
}

}  // namespace ardour_steps
