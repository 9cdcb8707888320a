// Ardour, without a display (ardour7-lua on its dummy audio backend): a
// session puts the plug-in on a track with a preset chosen by label and one
// parameter moved, is saved, closed, opened again and saved again. The port
// values are in the session by symbol, and the preset's rack went through the
// plug-in's restore and save unchanged.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string textOf(const fs::path &path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

bool runLua(const fs::path &folder, const std::string &name, const std::string &script) {
    const fs::path path = folder / name;
    std::ofstream(path) << script;
    const std::string command = "LV2_PATH=" + fs::path(ORVELIN_TEST_LV2_BUNDLE).parent_path().string() +
                                ":/usr/lib/lv2 timeout 180 ardour7-lua -- " + path.string() + " > " +
                                (folder / (name + ".log")).string() + " 2>&1";
    return std::system(command.c_str()) == 0;
}

TEST(ArdourHost, APresetAndItsRackSurviveTheSession) {
    if (std::system("command -v ardour7-lua > /dev/null 2>&1") != 0) GTEST_SKIP() << "ardour7-lua is not installed";
    const fs::path folder = fs::temp_directory_path() / ("orvelin-ardour-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path session = folder / "session";
    const std::string start = "AudioEngine:set_backend(\"None (Dummy)\", \"\", \"\")\n";
    // The third control input is "retune".
    ASSERT_TRUE(runLua(folder, "make.lua",
                       start + "assert(create_session(\"" + session.string() + "\", \"session\", 44100), \"no session\")\n"
                               "local tracks = Session:new_audio_track(2, 2, nil, 1, \"Vox\", "
                               "ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)\n"
                               "local p = ARDOUR.LuaAPI.new_plugin(Session, \"urn:orvelin:varov\", "
                               "ARDOUR.PluginType.LV2, \"Hard tune\")\n"
                               "assert(not p:isnil(), \"the plug-in was not found\")\n"
                               "tracks:front():add_processor_by_index(p, 0, nil, true)\n"
                               "assert(ARDOUR.LuaAPI.set_processor_param(p, 2, 25), \"no retune\")\n"
                               "Session:save_state(\"\", false, false, false, false, false)\n"
                               "close_session()\n"))
        << textOf(folder / "make.lua.log");
    ASSERT_TRUE(runLua(folder, "reopen.lua",
                       start + "assert(load_session(\"" + session.string() + "\", \"session\"), \"not opened\")\n"
                               "local found = false\n"
                               "for r in Session:get_routes():iter() do\n"
                               "  local p = r:nth_plugin(0)\n"
                               "  if not p:isnil() and p:display_name() == \"Orvelin Varov\" then found = true end\n"
                               "end\n"
                               "assert(found, \"the plug-in is gone\")\n"
                               "Session:save_state(\"\", false, false, false, false, false)\n"
                               "close_session()\n"))
        << textOf(folder / "reopen.lua.log");

    const std::string saved = textOf(session / "session.ardour");
    EXPECT_NE(saved.find("last-preset-label=\"Hard tune\""), std::string::npos);
    EXPECT_NE(saved.find("<Port symbol=\"retune\" value=\"25\"/>"), std::string::npos);
    EXPECT_NE(saved.find("<Port symbol=\"drive\" value=\"0.3"), std::string::npos) << "the preset's drive";
    // The newest saved state of the plug-in: Ardour writes a new one whenever
    // the plug-in's saved state differs, so a rack lost on restore would show.
    fs::path newest;
    for (const auto &entry : fs::recursive_directory_iterator(session / "plugins")) {
        if (entry.path().filename() == "state.ttl" && (newest.empty() || entry.path().string() > newest.string())) {
            newest = entry.path();
        }
    }
    ASSERT_FALSE(newest.empty()) << "no plug-in state was saved";
    const std::string state = textOf(newest);
    EXPECT_NE(state.find("SATURACJA"), std::string::npos) << state;
    EXPECT_EQ(state.find("REVERB"), std::string::npos) << state;
    fs::remove_all(folder);
}

}  // namespace
