// orvelin-host: the standalone host for the editor. It loads the plug-in
// bundle with dlopen as any host does, asks it for its editor the way the
// view-factory property says, shows the editor in a window, and plays audio
// through the plug-in on a real-time thread: live through JACK when a server
// runs, otherwise a sound file or the demo phrase in a loop, on a clock, with
// no output device. The page's controls change the sound and its meters move.
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/editor_facts.h"
#include "engine/meter_scale.h"
#include "tools/unit_loader/bundle_location.h"
#include "tools/render/demo_phrase.h"
#include "tools/live/editor_view_request.h"
#include "tools/unit_loader/hosted_unit.h"
#include "tools/live/loop_player.h"
#include "tools/live/looping_input.h"
#include "tools/live/live_options.h"
#include "tools/live/realtime_render.h"
#include "formats/au/orvelin_entries.h"
#ifdef ORVELIN_HOST_WITH_JACK
#include "tools/live/jack_player.h"
#endif

namespace {

constexpr uint32_t kJackMaxFrames = 4096;

int fail(const std::string &message) {
    std::cerr << "orvelin-host: " << message << '\n';
    return 1;
}

// What the main loop watches while audio plays: the loudest peak the plug-in
// reported, for the closing line, and a JACK server that went away.
struct Watch {
    OrvelinVarovReadMetersProc readMeters = nullptr;
    float loudestPeakDb = kSilenceDb;
    std::function<bool()> audioGone;
    bool audioWentAway = false;
};

gboolean watchTick(gpointer data) {
    auto *watch = static_cast<Watch *>(data);
    OrvelinVarovMeters meters{};
    if (watch->readMeters != nullptr && watch->readMeters(&meters, sizeof meters) == 0) {
        watch->loudestPeakDb = std::max(watch->loudestPeakDb, meters.peakDb);
    }
    if (watch->audioGone && watch->audioGone()) {
        watch->audioWentAway = true;
        gtk_main_quit();
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

gboolean quitLoop(gpointer) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

std::string inputName(const HostOptions &options) {
    switch (options.input) {
        case InputKind::Demo:
            return "the demo phrase";
        case InputKind::File:
            return options.inputPath;
        case InputKind::Capture:
            return "the JACK capture ports";
    }
    return {};
}

// "orvelin-host --input FILE --audio loop", quoted for a shell where needed.
std::string commandLine(const std::vector<std::string> &arguments) {
    std::string text = "orvelin-host";
    for (const std::string &argument : arguments) {
        const bool plain = !argument.empty() && argument.find_first_not_of(
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_./=:,+-") == std::string::npos;
        text += " " + (plain ? argument : "'" + argument + "'");
    }
    return text;
}

// Loads the plug-in, then opens the display: nothing is announced before
// the plug-in is known to load.
bool loadPluginThenDisplay(const HostOptions &options, int &argc, char **&argv, LoadedBundle &bundle,
                           std::string &error) {
    if (!loadBundle(findBundle(options.bundlePath), bundle, error)) return false;
    if (!gtk_init_check(&argc, &argv)) {
        error = "no display to show the editor on: DISPLAY (or WAYLAND_DISPLAY) is unset or the display "
                "does not answer. Run it in a desktop session, or headless under xvfb-run.";
        return false;
    }
    return true;
}

bool readInputFile(const HostOptions &options, StereoAudio &sound, std::string &error) {
    if (options.input != InputKind::File) return true;
    if (!readSoundFile(options.inputPath, sound, error)) return false;
    if (sound.frames() == 0) {
        error = options.inputPath + " holds no audio";
        return false;
    }
    return true;
}

// Where the sound goes: through JACK when a server runs, else in a loop on a
// clock with no output device.
struct AudioOut {
    double sampleRate = 44100.0;
    bool useJack = false;
    std::string whyNoJack;  // said with the announcement, once everything is running
    std::string description;
#ifdef ORVELIN_HOST_WITH_JACK
    JackPlayer jack;
#endif
};

bool chooseAudio(const HostOptions &options, const std::vector<std::string> &arguments, const StereoAudio &sound,
                 AudioOut &audio, std::string &error) {
    const std::string withoutJack = "play with no output device: " + commandLine(argumentsWithoutJack(arguments)) +
                                    (options.input == InputKind::Capture ? " (FILE: a sound file; live input needs JACK)"
                                                                         : "");
    audio.sampleRate = options.input == InputKind::File ? sound.sampleRate : 44100.0;
#ifdef ORVELIN_HOST_WITH_JACK
    if (options.audio != AudioMode::Loop) {
        if (audio.jack.open("Orvelin Varov", audio.whyNoJack)) {
            audio.useJack = true;
            audio.sampleRate = audio.jack.sampleRate();
        } else if (options.audio == AudioMode::Jack || options.input == InputKind::Capture) {
            error = audio.whyNoJack + ". Start one (jackd, or PipeWire's JACK service), or " + withoutJack;
            return false;
        }
    }
#else
    if (options.audio == AudioMode::Jack || options.input == InputKind::Capture) {
        error = "this orvelin-host was built without JACK (install libjack-jackd2-dev and rebuild); " + withoutJack;
        return false;
    }
#endif
    return true;
}

// The demo or the file, at the rate the audio runs; nothing for live input.
std::unique_ptr<LoopingInput> loopedInput(const HostOptions &options, const StereoAudio &sound, double sampleRate) {
    if (options.input == InputKind::Demo) return std::make_unique<LoopingInput>(makeDemoPhrase(sampleRate));
    if (options.input == InputKind::File) return std::make_unique<LoopingInput>(resampled(sound, sampleRate));
    return nullptr;
}

// The plug-in's editor in a window of its own; closing the window ends the
// main loop.
struct EditorWindow {
    GtkWidget *window = nullptr;
    gulong quitOnClose = 0;
    bool open = true;
};

bool openEditorWindow(HostedUnit &unit, EditorWindow &editorWindow, std::string &error) {
    EditorViewFactory editor;
    if (!findEditorViewFactory(unit, editor, error)) return false;
    auto *view = static_cast<GtkWidget *>(editor.factory->uiViewForAudioUnit(unit.unit(), kEditorWidth, kEditorHeight));
    if (view == nullptr) {
        error = "the plug-in could not make its editor: is OrvelinVarovEditor.so in " + editor.bundle.bundleDir +
                "/Contents/Linux, with GTK 3 and WebKitGTK 4.1 installed?";
        return false;
    }
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    editorWindow.window = window;
    gtk_window_set_title(GTK_WINDOW(window), "Orvelin Varov");
    gtk_container_add(GTK_CONTAINER(window), view);
    editorWindow.quitOnClose = g_signal_connect(window, "destroy", G_CALLBACK(&gtk_main_quit), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget *, gpointer open) { *static_cast<bool *>(open) = false; }),
                     &editorWindow.open);
    gtk_widget_show_all(window);
    return true;
}

bool startAudio(const HostOptions &options, RealtimeRender &render, LoopingInput *loop, AudioOut &audio,
                std::unique_ptr<LoopPlayer> &player, Watch &watch, std::string &error) {
#ifdef ORVELIN_HOST_WITH_JACK
    if (audio.useJack) {
        if (!audio.jack.start(render, loop, options.connectPorts, error)) return false;
        watch.audioGone = [&jack = audio.jack] { return jack.serverGone(); };
        audio.description = "through JACK as \"" + audio.jack.clientName() + "\"";
    }
#endif
    if (!audio.useJack) {
        player = std::make_unique<LoopPlayer>(render, *loop, options.block);
        player->start();
        audio.description = "in a loop with no output device";
    }
    return true;
}

void announcePlaying(const HostOptions &options, const AudioOut &audio) {
    std::cerr << "orvelin-host: " << (audio.whyNoJack.empty() ? "" : audio.whyNoJack + "; ") << "playing "
              << inputName(options) << " " << audio.description << " at " << static_cast<int>(audio.sampleRate)
              << " Hz; close the window or press Ctrl+C to stop\n";
}

// Runs the main loop until the window closes, a signal or the time given
// ends it, or the JACK server goes away. Returns the meter watch's source.
guint playUntilStopped(const HostOptions &options, Watch &watch) {
    const guint watchSource = g_timeout_add(100, &watchTick, &watch);
    g_unix_signal_add(SIGINT, &quitLoop, nullptr);
    g_unix_signal_add(SIGTERM, &quitLoop, nullptr);
    if (options.quitAfterSeconds) {
        g_timeout_add(static_cast<guint>(std::lround(*options.quitAfterSeconds * 1000.0)), &quitLoop, nullptr);
    }
    gtk_main();
    return watchSource;
}

// Audio stops before the editor and the instance go.
void stopAudioThenEditor(std::unique_ptr<LoopPlayer> &player, AudioOut &audio, const Watch &watch, guint watchSource,
                         EditorWindow &editorWindow, HostedUnit &unit) {
    if (player) player->stop();
#ifdef ORVELIN_HOST_WITH_JACK
    audio.jack.close();
#else
    (void)audio;
#endif
    if (!watch.audioWentAway) g_source_remove(watchSource);
    if (editorWindow.open) {
        g_signal_handler_disconnect(editorWindow.window, editorWindow.quitOnClose);
        gtk_widget_destroy(editorWindow.window);
    }
    unit.uninitialize();
}

void reportPlayed(const RealtimeRender &render, double sampleRate, const Watch &watch) {
    const double seconds = static_cast<double>(render.framesProcessed()) / sampleRate;
    char summary[160];
    std::snprintf(summary, sizeof summary, "played %.1f s through the plug-in; loudest peak %.1f dB", seconds,
                  static_cast<double>(watch.loudestPeakDb));
    std::cerr << "orvelin-host: " << summary << '\n';
}

int run(int argc, char **argv) {
    // GTK's own options (--display and the like) first, without opening the
    // display, so that --help and option errors need none.
    gtk_parse_args(&argc, &argv);
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const ParsedHostOptions parsed = parseHostOptions(arguments);
    if (!parsed.options) {
        std::cerr << "orvelin-host: " << parsed.error << "\n(orvelin-host --help shows the options)\n";
        return 2;
    }
    const HostOptions &options = *parsed.options;
    if (options.showHelp) {
        std::cout << hostUsage();
        return 0;
    }

    std::string error;
    LoadedBundle bundle;
    if (!loadPluginThenDisplay(options, argc, argv, bundle, error)) return fail(error);
    StereoAudio sound;
    if (!readInputFile(options, sound, error)) return fail(error);
    AudioOut audio;
    if (!chooseAudio(options, arguments, sound, audio, error)) return fail(error);
    std::unique_ptr<LoopingInput> loop = loopedInput(options, sound, audio.sampleRate);

    HostedUnit unit(bundle);
    RealtimeRender render;
    if (!render.prepare(unit, audio.sampleRate, audio.useJack ? kJackMaxFrames : options.block, error)) {
        return fail(error);
    }
    EditorWindow editorWindow;
    if (!openEditorWindow(unit, editorWindow, error)) return fail(error);

    std::unique_ptr<LoopPlayer> player;
    Watch watch;
    watch.readMeters = reinterpret_cast<OrvelinVarovReadMetersProc>(bundleSymbol(bundle, ORVELIN_READ_METERS_ENTRY));
    if (!startAudio(options, render, loop.get(), audio, player, watch, error)) return fail(error);
    announcePlaying(options, audio);

    const guint watchSource = playUntilStopped(options, watch);
    stopAudioThenEditor(player, audio, watch, watchSource, editorWindow, unit);
    reportPlayed(render, audio.sampleRate, watch);
    if (watch.audioWentAway) return fail("the JACK server went away");
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception &e) {
        return fail(e.what());
    } catch (...) {
        return fail("unexpected failure");
    }
}
