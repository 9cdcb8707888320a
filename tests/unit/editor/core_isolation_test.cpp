// The audio path never loads the UI: a host that loads the bundle, renders,
// and even looks at the view factory without asking it for a view, has no
// GTK or WebKit in its process. Only the editor library links them, and it
// exports one entry.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/unit_loader/bundle_loader.h"
#include "tools/live/editor_view_request.h"
#include "tools/unit_loader/hosted_unit.h"
#include "tools/live/realtime_render.h"

namespace {

const std::string kLinux = std::string(ORVELIN_TEST_BUNDLE) + "/Contents/Linux/";
// The audio path loads neither a UI toolkit nor the network stack (the HTTP
// proxy lives with the editor).
const std::array<const char *, 5> kUiLibraries{"libgtk", "libgdk-3", "libwebkit2gtk", "libjavascriptcoregtk", "libcurl"};

std::string commandOutput(const std::string &command) {
    std::string output;
    if (FILE *pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
        pclose(pipe);
    }
    return output;
}

std::string loadedLibraries() {
    std::ifstream maps("/proc/self/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str();
}

TEST(CoreIsolation, TheCoreLibraryNeedsNoUiLibrary) {
    const std::string needed = commandOutput("readelf -d '" + kLinux + "OrvelinVarov.so'");
    ASSERT_NE(needed.find("NEEDED"), std::string::npos) << "readelf gave nothing";
    for (const char *library : kUiLibraries) EXPECT_EQ(needed.find(library), std::string::npos) << library;
}

TEST(CoreIsolation, EachLibraryExportsOnlyItsEntries) {
    auto exported = [](const std::string &library) {
        std::istringstream lines(commandOutput("nm -D --defined-only '" + kLinux + library + "'"));
        std::vector<std::string> names;
        std::string address, kind, name;
        while (lines >> address >> kind >> name) names.push_back(name);
        return names;
    };
    EXPECT_EQ(exported("OrvelinVarov.so"),
              (std::vector<std::string>{"OrvelinVarovAUCocoaView", "OrvelinVarovAUFactory",
                                        "OrvelinVarovPostPageMessage", "OrvelinVarovReadMeters",
                                        "OrvelinVarovReadNoteEvents"}));
    EXPECT_EQ(exported("OrvelinVarovEditor.so"), (std::vector<std::string>{"OrvelinVarovEditorMakeHostView"}));
}

TEST(CoreIsolation, RenderingAndFindingTheViewFactoryLoadNoUiLibrary) {
    std::string error;
    LoadedBundle bundle;
    ASSERT_TRUE(loadBundle(ORVELIN_TEST_BUNDLE, bundle, error)) << error;
    HostedUnit unit(bundle);
    RealtimeRender render;
    ASSERT_TRUE(render.prepare(unit, 44100.0, 256, error)) << error;
    std::vector<float> in(256, 0.25f), outLeft(256), outRight(256);
    render.process(in.data(), in.data(), outLeft.data(), outRight.data(), 256);
    EditorViewFactory editor;
    ASSERT_TRUE(findEditorViewFactory(unit, editor, error)) << error;
    EXPECT_EQ(editor.factory->interfaceVersion(), 0u);
    EXPECT_STREQ(editor.factory->description(), "ORVELIN Audio Unit UI");
    unit.uninitialize();

    const std::string maps = loadedLibraries();
    ASSERT_NE(maps.find("OrvelinVarov.so"), std::string::npos);
    EXPECT_EQ(maps.find("OrvelinVarovEditor.so"), std::string::npos);
    for (const char *library : kUiLibraries) EXPECT_EQ(maps.find(library), std::string::npos) << library;
}

TEST(CoreIsolation, WithoutADisplayTheFactoryMakesNoView) {
    // In a child process: asking for a view loads the editor library, and
    // this process must stay free of it.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        std::string error;
        LoadedBundle bundle;
        if (!loadBundle(ORVELIN_TEST_BUNDLE, bundle, error)) _exit(2);
        HostedUnit unit(bundle);
        EditorViewFactory editor;
        if (!findEditorViewFactory(unit, editor, error)) _exit(3);
        void *view = editor.factory->uiViewForAudioUnit(unit.unit(), 960, 640);
        const bool editorLoaded = loadedLibraries().find("OrvelinVarovEditor.so") != std::string::npos;
        _exit(view == nullptr && editorLoaded ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
