// A small X11 host of LV2 UIs for tests: it loads the plug-in's UI library
// as a host does and opens as many editors as it is told, each in a window
// of its own, side by side. Commands on standard input, one per line:
//   open            a new editor (numbered from 1)
//   close N         editor N goes
//   set N PORT V    the host tells editor N that a port now has value V
// Every port write of an editor is printed as "write N PORT VALUE" (atom
// writes as "atom N PORT SIZE"). It ends at the end of its input.
// Usage: orvelin-test-ui-host BUNDLE_DIR
#include <dlfcn.h>
#include <lv2/atom/atom.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>
#include <poll.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> gUris;

LV2_URID mapUri(LV2_URID_Map_Handle, const char *uri) {
    for (size_t i = 0; i < gUris.size(); ++i) {
        if (gUris[i] == uri) return static_cast<LV2_URID>(i + 1);
    }
    gUris.emplace_back(uri);
    return static_cast<LV2_URID>(gUris.size());
}

struct Editor {
    int number = 0;
    Window window = 0;
    LV2UI_Handle handle = nullptr;
};

void writePort(LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol, const void *buffer) {
    const int number = static_cast<int>(reinterpret_cast<intptr_t>(controller));
    if (protocol == 0 && size == sizeof(float)) {
        std::printf("write %d %u %g\n", number, port, static_cast<double>(*static_cast<const float *>(buffer)));
    } else {
        std::printf("atom %d %u %u\n", number, port, size);
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: orvelin-test-ui-host BUNDLE_DIR\n");
        return 2;
    }
    std::string bundle = argv[1];
    if (bundle.back() != '/') bundle += '/';
    void *library = dlopen((bundle + "orvelin-varov-ui.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    auto entry = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(library, "lv2ui_descriptor"));
    const LV2UI_Descriptor *descriptor = entry != nullptr ? entry(0) : nullptr;
    Display *display = XOpenDisplay(nullptr);
    if (descriptor == nullptr || display == nullptr) return 1;
    const auto *idle = static_cast<const LV2UI_Idle_Interface *>(descriptor->extension_data(LV2_UI__idleInterface));

    LV2_URID_Map map{nullptr, &mapUri};
    const LV2_Feature mapFeature{LV2_URID__map, &map};
    const LV2_Feature idleFeature{LV2_UI__idleInterface, nullptr};
    std::map<int, Editor> editors;
    int opened = 0;
    std::string pending;
    for (bool input = true; input || !editors.empty();) {
        pollfd in{STDIN_FILENO, POLLIN, 0};
        if (input && poll(&in, 1, 30) > 0) {
            char bytes[256];
            const ssize_t count = read(STDIN_FILENO, bytes, sizeof bytes);
            if (count <= 0) {
                input = false;
                for (auto &[number, editor] : editors) descriptor->cleanup(editor.handle);
                editors.clear();
            } else {
                pending.append(bytes, static_cast<size_t>(count));
            }
        } else if (!input) {
            break;
        }
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            std::istringstream line(pending.substr(0, end));
            pending.erase(0, end + 1);
            std::string command;
            line >> command;
            if (command == "open") {
                Editor editor;
                editor.number = ++opened;
                editor.window = XCreateSimpleWindow(display, DefaultRootWindow(display), (editor.number - 1) * 970, 0,
                                                    960, 640, 0, 0, 0);
                XMapWindow(display, editor.window);
                XFlush(display);
                const LV2_Feature parent{LV2_UI__parent, reinterpret_cast<void *>(editor.window)};
                const LV2_Feature *features[] = {&parent, &idleFeature, &mapFeature, nullptr};
                LV2UI_Widget widget = nullptr;
                editor.handle = descriptor->instantiate(descriptor, "urn:orvelin:varov", bundle.c_str(), &writePort,
                                                        reinterpret_cast<LV2UI_Controller>(intptr_t{editor.number}),
                                                        &widget, features);
                if (editor.handle == nullptr) {
                    std::printf("failed %d\n", editor.number);
                } else {
                    editors[editor.number] = editor;
                    std::printf("opened %d\n", editor.number);
                }
                std::fflush(stdout);
            } else if (command == "close") {
                int number = 0;
                line >> number;
                if (auto found = editors.find(number); found != editors.end()) {
                    descriptor->cleanup(found->second.handle);
                    XDestroyWindow(display, found->second.window);
                    editors.erase(found);
                }
            } else if (command == "set") {
                int number = 0;
                uint32_t port = 0;
                float value = 0;
                line >> number >> port >> value;
                if (auto found = editors.find(number); found != editors.end()) {
                    descriptor->port_event(found->second.handle, port, sizeof value, 0, &value);
                }
            }
        }
        for (auto &[number, editor] : editors) idle->idle(editor.handle);
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
        }
    }
    XCloseDisplay(display);
    return 0;
}
