// The LV2 plug-in's editor as hosts load it: an X11 UI that links Xlib and
// nothing of a toolkit, so it loads into hosts drawn with GTK 2, Qt or their
// own code. It makes a child window under the host's parent window and has
// the editor process (GTK 3 and WebKit, in the bundle) embed the page into
// it. Between the two it only translates: the host's port values and the
// plug-in's rack go to the page, the page's settings and rack come back as
// port writes and a patch:Set the host sees, records and saves. When the
// editor process cannot start or stops, the window says so, and a click
// starts it again; the host and its audio go on either way.
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

// After the LV2 headers: Xlib defines macros (Bool, Status) they would read.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "editor/editor_facts.h"
#include "formats/lv2/ui/editor_link.h"
#include "editor/process/editor_protocol.h"
#include "formats/lv2/ui/port_values.h"
#include "formats/lv2/features.h"
#include "formats/lv2/plugin/lv2_ports.h"
#include "formats/lv2/plugin/rack_patch.h"

namespace {

struct Urids {
    RackPatchUrids patch;
    LV2_URID eventTransfer = 0;
    LV2_URID atomFloat = 0;
    LV2_URID scaleFactor = 0;
    LV2_URID updateRate = 0;
};

struct Ui {
    LV2UI_Write_Function write = nullptr;
    LV2UI_Controller controller = nullptr;
    LV2_URID_Map *map = nullptr;
    Urids uris;
    LV2_Atom_Forge forge{};
    const LV2UI_Resize *hostResize = nullptr;
    std::string program;  // the editor, in this bundle

    Display *display = nullptr;
    Window parent = 0;
    Window window = 0;
    GC gc = nullptr;
    int width = kEditorWidth;
    int height = kEditorHeight;

    int id = 0;
    unsigned openedIn = 0;  // the link generation the editor was opened in; 0 when not open
    std::string shownFailure;

    HostValues values;
    bool settingsToSend = true;
    bool rackToSend = false;
    bool metersToSend = false;
    std::chrono::steady_clock::time_point metersSent{};
    // Readings go to the page at most this often: the host's update rate when
    // it offers one (within 5 … 60 a second), else the editor's own.
    std::chrono::steady_clock::duration meterInterval = kEditorMeterInterval;
};

// The UIs of this process by editor number, for the editor's answers.
std::map<int, Ui *> &openUis() {
    static std::map<int, Ui *> uis;
    return uis;
}

// A float option's value within [lower, upper], or `otherwise`.
double floatOption(const LV2_Options_Option *options, const Urids &u, LV2_URID key, double lower, double upper,
                   double otherwise) {
    for (; options != nullptr && options->key != 0; ++options) {
        if (options->key == key && options->type == u.atomFloat && options->size == sizeof(float)) {
            const float value = *static_cast<const float *>(options->value);
            if (std::isfinite(value) && value >= lower && value <= upper) return value;
        }
    }
    return otherwise;
}

// The window's text when there is no editor in it.
void drawFailure(Ui &ui) {
    XClearWindow(ui.display, ui.window);
    if (ui.shownFailure.empty()) return;
    const std::string hint = "Click here to start the editor again.";
    int y = ui.height / 2 - 10;
    for (const std::string &line : {ui.shownFailure, hint}) {
        const int x = std::max(10, ui.width / 2 - static_cast<int>(line.size()) * 3);
        XDrawString(ui.display, ui.window, ui.gc, x, y, line.data(), static_cast<int>(line.size()));
        y += 20;
    }
    XFlush(ui.display);
}

void showFailure(Ui &ui, const std::string &failure) {
    if (ui.shownFailure == failure) return;
    ui.shownFailure = failure;
    drawFailure(ui);
}

// Asks the plug-in for its rack; the answer comes as a port event.
void askForRack(Ui &ui) {
    if (ui.map == nullptr) return;
    uint8_t buffer[128];
    lv2_atom_forge_set_buffer(&ui.forge, buffer, sizeof buffer);
    LV2_Atom_Forge_Frame frame;
    auto *atom = reinterpret_cast<LV2_Atom *>(lv2_atom_forge_object(&ui.forge, &frame, 0, ui.uris.patch.patchGet));
    lv2_atom_forge_pop(&ui.forge, &frame);
    ui.write(ui.controller, kControlIn, lv2_atom_total_size(atom), ui.uris.eventTransfer, atom);
}

void sendRackToPlugin(Ui &ui, const std::string &text) {
    if (ui.map == nullptr) return;
    std::vector<uint8_t> buffer(text.size() + 256);
    lv2_atom_forge_set_buffer(&ui.forge, buffer.data(), buffer.size());
    if (forgeRackSet(ui.forge, ui.uris.patch, text.data(), static_cast<uint32_t>(text.size())) == 0) return;
    const auto *atom = reinterpret_cast<const LV2_Atom *>(buffer.data());
    ui.write(ui.controller, kControlIn, lv2_atom_total_size(atom), ui.uris.eventTransfer, atom);
}

// A message of the editor: the page changed settings or the rack.
void received(const EditorMessage &message) {
    const auto found = openUis().find(message.id);
    if (found == openUis().end()) return;
    Ui &ui = *found->second;
    if (message.kind == "settings") {
        for (const PortWrite &write : portWritesForPage(ui.values, message.payload)) {
            ui.write(ui.controller, write.port, sizeof(float), 0, &write.value);
        }
    } else if (message.kind == "rack" && message.payload.is_array() && message.payload != ui.values.rack) {
        ui.values.rack = message.payload;
        sendRackToPlugin(ui, message.payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    }
}

// Opens this UI's editor in the running process, or says why it cannot.
void openEditor(Ui &ui) {
    EditorLink &link = EditorLink::shared();
    if (!link.start(ui.program)) {
        showFailure(ui, link.failure());
        ui.openedIn = 0;
        return;
    }
    ui.shownFailure.clear();
    XClearWindow(ui.display, ui.window);
    ui.openedIn = link.generation();
    link.send(editorLine(ui.id, "open",
                         {{"window", static_cast<uint64_t>(ui.window)}, {"width", ui.width}, {"height", ui.height}}));
    ui.settingsToSend = true;
    ui.rackToSend = !ui.values.rack.is_null();
    ui.metersToSend = true;
}

void sendWhatChanged(Ui &ui) {
    EditorLink &link = EditorLink::shared();
    if (ui.settingsToSend) link.send(editorLine(ui.id, "settings", pageSettings(ui.values)));
    if (ui.rackToSend) link.send(editorLine(ui.id, "rack", ui.values.rack));
    ui.settingsToSend = ui.rackToSend = false;
    const auto now = std::chrono::steady_clock::now();
    if (ui.metersToSend && now - ui.metersSent >= ui.meterInterval) {
        link.sendReading(ui.id, editorLine(ui.id, "meters", metersMessage(ui.values.meters, ui.values.targetFromMidi > 0.5f)));
        ui.metersToSend = false;
        ui.metersSent = now;
    }
}

// The editor's window takes a new size (unless the host already gave it
// that size itself), and the editor follows.
void resizeTo(Ui &ui, int width, int height, bool resizeWindow = true) {
    if (width <= 0 || height <= 0 || (width == ui.width && height == ui.height)) return;
    ui.width = width;
    ui.height = height;
    if (resizeWindow) {
        XResizeWindow(ui.display, ui.window, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XFlush(ui.display);
    }
    if (ui.openedIn != 0) EditorLink::shared().send(editorLine(ui.id, "size", {{"width", width}, {"height", height}}));
    drawFailure(ui);
}

void handleWindowEvents(Ui &ui) {
    while (XPending(ui.display) > 0) {
        XEvent event;
        XNextEvent(ui.display, &event);
        if (event.type == Expose && event.xexpose.window == ui.window && event.xexpose.count == 0) {
            drawFailure(ui);
        } else if (event.type == ButtonPress && event.xbutton.window == ui.window && ui.openedIn == 0) {
            openEditor(ui);
        } else if (event.type == ConfigureNotify && event.xconfigure.window == ui.parent) {
            // The host's window changed size: the editor fills it.
            resizeTo(ui, event.xconfigure.width, event.xconfigure.height);
        } else if (event.type == ConfigureNotify && event.xconfigure.window == ui.window) {
            resizeTo(ui, event.xconfigure.width, event.xconfigure.height, false);
        }
    }
}

LV2UI_Handle instantiate(const LV2UI_Descriptor *, const char *, const char *bundlePath, LV2UI_Write_Function write,
                         LV2UI_Controller controller, LV2UI_Widget *widget, const LV2_Feature *const *features) {
    const void *parent = findFeature(features, LV2_UI__parent);
    if (parent == nullptr || !hasFeature(features, LV2_UI__idleInterface) || bundlePath == nullptr) return nullptr;
    auto ui = std::make_unique<Ui>();
    ui->write = write;
    ui->controller = controller;
    ui->parent = static_cast<Window>(reinterpret_cast<uintptr_t>(parent));
    ui->program = bundlePath;
    if (!ui->program.empty() && ui->program.back() != '/') ui->program += '/';
    ui->program += "orvelin-editor";
    ui->hostResize = static_cast<const LV2UI_Resize *>(findFeature(features, LV2_UI__resize));
    ui->map = static_cast<LV2_URID_Map *>(const_cast<void *>(findFeature(features, LV2_URID__map)));
    double scale = 1.0;
    if (LV2_URID_Map *map = ui->map) {
        Urids &u = ui->uris;
        auto id = [&](const char *uri) { return map->map(map->handle, uri); };
        u.eventTransfer = id(LV2_ATOM__eventTransfer);
        u.patch = mapRackPatchUrids(*map);
        u.atomFloat = id(LV2_ATOM__Float);
        u.scaleFactor = id(LV2_UI__scaleFactor);
        u.updateRate = id(LV2_UI__updateRate);
        lv2_atom_forge_init(&ui->forge, map);
        const auto *options = static_cast<const LV2_Options_Option *>(findFeature(features, LV2_OPTIONS__options));
        scale = floatOption(options, u, u.scaleFactor, 0.5, 4.0, 1.0);
        const double rate = floatOption(options, u, u.updateRate, 5.0, 60.0, 0.0);
        if (rate > 0.0) {
            ui->meterInterval = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(1.0 / rate));
        }
    }
    ui->width = static_cast<int>(std::lround(kEditorWidth * scale));
    ui->height = static_cast<int>(std::lround(kEditorHeight * scale));

    ui->display = XOpenDisplay(nullptr);
    if (ui->display == nullptr) return nullptr;
    const int screen = DefaultScreen(ui->display);
    ui->window = XCreateSimpleWindow(ui->display, ui->parent, 0, 0, static_cast<unsigned>(ui->width),
                                     static_cast<unsigned>(ui->height), 0, BlackPixel(ui->display, screen),
                                     kEditorBackgroundRgb);
    XSelectInput(ui->display, ui->window, ExposureMask | ButtonPressMask | StructureNotifyMask);
    XSelectInput(ui->display, ui->parent, StructureNotifyMask);
    ui->gc = XCreateGC(ui->display, ui->window, 0, nullptr);
    XSetForeground(ui->display, ui->gc, 0xd0d4dc);
    XMapWindow(ui->display, ui->window);
    XFlush(ui->display);
    *widget = reinterpret_cast<LV2UI_Widget>(static_cast<uintptr_t>(ui->window));
    if (ui->hostResize != nullptr) ui->hostResize->ui_resize(ui->hostResize->handle, ui->width, ui->height);

    ui->id = EditorLink::shared().newEditorId();
    openUis()[ui->id] = ui.get();
    askForRack(*ui);
    openEditor(*ui);
    return ui.release();
}

void cleanup(LV2UI_Handle handle) {
    std::unique_ptr<Ui> ui(static_cast<Ui *>(handle));
    openUis().erase(ui->id);
    EditorLink &link = EditorLink::shared();
    if (ui->openedIn != 0 && ui->openedIn == link.generation()) link.send(editorLine(ui->id, "close", nullptr));
    if (openUis().empty()) {
        link.pump([](const EditorMessage &) {});
        link.stop();
    }
    XFreeGC(ui->display, ui->gc);
    XDestroyWindow(ui->display, ui->window);
    XCloseDisplay(ui->display);
}

// The rack from the plug-in's notify port: a patch:Set of the rack property.
void rackEvent(Ui &ui, const LV2_Atom *atom) {
    const LV2_Atom_Object *object = patchObject(atom, ui.uris.patch);
    const LV2_Atom *value = object != nullptr ? rackOfPatchSet(object, ui.uris.patch) : nullptr;
    if (value == nullptr) return;
    std::string_view text(static_cast<const char *>(LV2_ATOM_BODY_CONST(value)), value->size);
    if (!text.empty() && text.back() == '\0') text.remove_suffix(1);
    nlohmann::json rack = nlohmann::json::parse(text, nullptr, false);
    if (!rack.is_array()) return;
    if (rack != ui.values.rack) {
        ui.values.rack = std::move(rack);
        ui.rackToSend = true;
    }
}

void portEvent(LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void *buffer) {
    Ui &ui = *static_cast<Ui *>(handle);
    if (buffer == nullptr) return;
    if (format == 0 && size == sizeof(float)) {
        const float value = *static_cast<const float *>(buffer);
        if (const size_t setting = settingOfPort(port); setting < kSettingPorts.size()) {
            float &held = ui.values.settings[setting];
            if (held != value) ui.settingsToSend = true;
            held = value;
        } else if (port == kTargetFromMidiOut) {
            if (ui.values.targetFromMidi != value) ui.metersToSend = true;
            ui.values.targetFromMidi = value;
        } else if (port >= kFirstMeter && port < kMeterEnd) {
            float &held = ui.values.meters[port - kFirstMeter];
            if (held != value) ui.metersToSend = true;
            held = value;
        }
    } else if (port == kNotifyOut && ui.map != nullptr && format == ui.uris.eventTransfer && size >= sizeof(LV2_Atom)) {
        const auto *atom = static_cast<const LV2_Atom *>(buffer);
        if (sizeof(LV2_Atom) + atom->size <= size) rackEvent(ui, atom);
    }
}

int idle(LV2UI_Handle handle) {
    Ui &ui = *static_cast<Ui *>(handle);
    EditorLink &link = EditorLink::shared();
    link.pump(&received);
    handleWindowEvents(ui);
    if (link.running() && ui.openedIn != link.generation()) {
        // Another window started the editor again: this one comes back too.
        openEditor(ui);
    } else if (ui.openedIn != 0 && !link.running()) {
        ui.openedIn = 0;
        showFailure(ui, link.failure());
    }
    if (ui.openedIn != 0) sendWhatChanged(ui);
    return 0;
}

int resizeUi(LV2UI_Feature_Handle handle, int width, int height) {
    resizeTo(*static_cast<Ui *>(handle), width, height);
    return 0;
}

const void *extensionData(const char *uri) {
    static const LV2UI_Idle_Interface idleInterface{&idle};
    static const LV2UI_Resize resize{nullptr, &resizeUi};
    if (std::strcmp(uri, LV2_UI__idleInterface) == 0) return &idleInterface;
    if (std::strcmp(uri, LV2_UI__resize) == 0) return &resize;
    return nullptr;
}

const std::string kUiUri = std::string(kPluginUri) + "#ui";
const LV2UI_Descriptor kDescriptor{kUiUri.c_str(), &instantiate, &cleanup, &portEvent, &extensionData};

}  // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor *lv2ui_descriptor(uint32_t index) {
    return index == 0 ? &kDescriptor : nullptr;
}
