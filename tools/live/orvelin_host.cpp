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
    // Nothing is announced before the plug-in is known to load.
    std::string error;
    LoadedBundle bundle;
    if (!loadBundle(findBundle(options.bundlePath), bundle, error)) return fail(error);
    if (!gtk_init_check(&argc, &argv)) {
        return fail("no display to show the editor on: DISPLAY (or WAYLAND_DISPLAY) is unset or the display "
                    "does not answer. Run it in a desktop session, or headless under xvfb-run.");
    }

    StereoAudio sound;
    if (options.input == InputKind::File) {
        if (!readSoundFile(options.inputPath, sound, error)) return fail(error);
        if (sound.frames() == 0) return fail(options.inputPath + " holds no audio");
    }

    const std::string withoutJack = "play with no output device: " + commandLine(argumentsWithoutJack(arguments)) +
                                    (options.input == InputKind::Capture ? " (FILE: a sound file; live input needs JACK)"
                                                                         : "");
    double sampleRate = options.input == InputKind::File ? sound.sampleRate : 44100.0;
    std::string audioDescription;
    std::string whyNoJack;  // said with the announcement, once everything is running
#ifdef ORVELIN_HOST_WITH_JACK
    JackPlayer jack;
    bool useJack = false;
    if (options.audio != AudioMode::Loop) {
        if (jack.open("Orvelin Varov", whyNoJack)) {
            useJack = true;
            sampleRate = jack.sampleRate();
        } else if (options.audio == AudioMode::Jack || options.input == InputKind::Capture) {
            return fail(whyNoJack + ". Start one (jackd, or PipeWire's JACK service), or " + withoutJack);
        }
    }
#else
    const bool useJack = false;
    if (options.audio == AudioMode::Jack || options.input == InputKind::Capture) {
        return fail("this orvelin-host was built without JACK (install libjack-jackd2-dev and rebuild); " + withoutJack);
    }
#endif

    std::unique_ptr<LoopingInput> loop;
    if (options.input == InputKind::Demo) {
        loop = std::make_unique<LoopingInput>(makeDemoPhrase(sampleRate));
    } else if (options.input == InputKind::File) {
        loop = std::make_unique<LoopingInput>(resampled(sound, sampleRate));
    }

    HostedUnit unit(bundle);
    RealtimeRender render;
    if (!render.prepare(unit, sampleRate, useJack ? kJackMaxFrames : options.block, error)) return fail(error);

    EditorViewFactory editor;
    if (!findEditorViewFactory(unit, editor, error)) return fail(error);
    auto *view = static_cast<GtkWidget *>(editor.factory->uiViewForAudioUnit(unit.unit(), kEditorWidth, kEditorHeight));
    if (view == nullptr) {
        return fail("the plug-in could not make its editor: is OrvelinVarovEditor.so in " + editor.bundle.bundleDir +
                    "/Contents/Linux, with GTK 3 and WebKitGTK 4.1 installed?");
    }

    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Orvelin Varov");
    gtk_container_add(GTK_CONTAINER(window), view);
    const gulong quitOnClose = g_signal_connect(window, "destroy", G_CALLBACK(&gtk_main_quit), nullptr);
    bool windowOpen = true;
    g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget *, gpointer open) { *static_cast<bool *>(open) = false; }),
                     &windowOpen);
    gtk_widget_show_all(window);

    std::unique_ptr<LoopPlayer> player;
    Watch watch;
    watch.readMeters = reinterpret_cast<OrvelinVarovReadMetersProc>(bundleSymbol(bundle, ORVELIN_READ_METERS_ENTRY));
#ifdef ORVELIN_HOST_WITH_JACK
    if (useJack) {
        if (!jack.start(render, loop.get(), options.connectPorts, error)) return fail(error);
        watch.audioGone = [&jack] { return jack.serverGone(); };
        audioDescription = "through JACK as \"" + jack.clientName() + "\"";
    }
#endif
    if (!useJack) {
        player = std::make_unique<LoopPlayer>(render, *loop, options.block);
        player->start();
        audioDescription = "in a loop with no output device";
    }
    std::cerr << "orvelin-host: " << (whyNoJack.empty() ? "" : whyNoJack + "; ") << "playing " << inputName(options)
              << " " << audioDescription << " at "
              << static_cast<int>(sampleRate) << " Hz; close the window or press Ctrl+C to stop\n";

    const guint watchSource = g_timeout_add(100, &watchTick, &watch);
    g_unix_signal_add(SIGINT, &quitLoop, nullptr);
    g_unix_signal_add(SIGTERM, &quitLoop, nullptr);
    if (options.quitAfterSeconds) {
        g_timeout_add(static_cast<guint>(std::lround(*options.quitAfterSeconds * 1000.0)), &quitLoop, nullptr);
    }
    gtk_main();

    // Audio stops before the editor and the instance go.
    if (player) player->stop();
#ifdef ORVELIN_HOST_WITH_JACK
    jack.close();
#endif
    if (!watch.audioWentAway) g_source_remove(watchSource);
    if (windowOpen) {
        g_signal_handler_disconnect(window, quitOnClose);
        gtk_widget_destroy(window);
    }
    unit.uninitialize();

    const double seconds = static_cast<double>(render.framesProcessed()) / sampleRate;
    char summary[160];
    std::snprintf(summary, sizeof summary, "played %.1f s through the plug-in; loudest peak %.1f dB", seconds,
                  static_cast<double>(watch.loudestPeakDb));
    std::cerr << "orvelin-host: " << summary << '\n';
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
