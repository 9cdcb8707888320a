// Plays a Standard MIDI File into a JACK MIDI port, for the tests that feed
// notes to the plug-in in a JACK host (Debian packages no JACK player of MIDI
// files). Usage:
//   orvelin-test-jack-midi-player NOTES.mid DESTINATION [CUE]
// It waits for the server ($JACK_DEFAULT_SERVER) to come up, then, when CUE
// is given, until that port has a connection (e.g. the host's audio input,
// once the sound is played into it); then it connects its output to
// DESTINATION and plays the file from the next period on, in the server's
// frames. It exits 0 once the last message is out, 1 when something it
// waits for does not come, 2 when the server goes away first.
#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include "tools/render/midi_input_file.h"

namespace {

struct TimedMessage {
    uint64_t frame = 0;
    uint8_t bytes[3] = {};
    size_t size = 0;
};

// Shared with the process callback: everything in it is made before the
// client is activated, so the callback only reads and counts.
struct Player {
    jack_port_t *out = nullptr;
    std::vector<TimedMessage> messages;
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    std::atomic<bool> serverGone{false};
    uint64_t position = 0;
    size_t next = 0;
};

int process(jack_nframes_t frames, void *argument) {
    auto &player = *static_cast<Player *>(argument);
    void *buffer = jack_port_get_buffer(player.out, frames);
    jack_midi_clear_buffer(buffer);
    if (!player.started.load(std::memory_order_acquire) || player.finished.load(std::memory_order_relaxed)) return 0;
    const uint64_t end = player.position + frames;
    for (; player.next < player.messages.size() && player.messages[player.next].frame < end; ++player.next) {
        const TimedMessage &message = player.messages[player.next];
        jack_midi_event_write(buffer, static_cast<jack_nframes_t>(message.frame - player.position), message.bytes,
                              message.size);
    }
    player.position = end;
    if (player.next == player.messages.size()) player.finished.store(true, std::memory_order_release);
    return 0;
}

void shutDown(void *argument) { static_cast<Player *>(argument)->serverGone.store(true); }

// Polls `ready` every 20 ms for up to `seconds`.
template <typename Ready>
bool within(double seconds, Ready ready) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

bool hasConnection(jack_client_t *client, const char *name) {
    jack_port_t *port = jack_port_by_name(client, name);
    if (port == nullptr) return false;
    const char **connections = jack_port_get_all_connections(client, port);
    if (connections == nullptr) return false;
    jack_free(connections);
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s NOTES.mid DESTINATION [CUE]\n", argv[0]);
        return 1;
    }
    const char *destination = argv[2];
    const char *cue = argc == 4 ? argv[3] : nullptr;
    MidiInput input;
    try {
        input = readMidiInputFile(argv[1], std::nullopt);
    } catch (const MidiInputError &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }

    // The test starts the server and this player side by side.
    jack_client_t *client = nullptr;
    within(30.0, [&] {
        client = jack_client_open("midi-player", JackNoStartServer, nullptr);
        return client != nullptr;
    });
    if (client == nullptr) {
        std::fprintf(stderr, "no JACK server\n");
        return 1;
    }
    Player player;
    const double rate = jack_get_sample_rate(client);
    for (const MidiInputMessage &message : input.messages) {
        const bool twoBytes = (message.status & 0xf0) == 0xc0 || (message.status & 0xf0) == 0xd0;
        player.messages.push_back({static_cast<uint64_t>(std::llround(message.seconds * rate)),
                                   {message.status, message.data1, message.data2},
                                   twoBytes ? size_t{2} : size_t{3}});
    }
    player.out = jack_port_register(client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(client, process, &player);
    jack_on_shutdown(client, shutDown, &player);
    if (player.out == nullptr || jack_activate(client) != 0) {
        std::fprintf(stderr, "the player's port was not made\n");
        jack_client_close(client);
        return 1;
    }

    int status = 0;
    if (cue != nullptr && !within(60.0, [&] { return player.serverGone || hasConnection(client, cue); })) {
        std::fprintf(stderr, "%s was never connected\n", cue);
        status = 1;
    } else if (!player.serverGone &&
               !within(20.0, [&] { return jack_connect(client, jack_port_name(player.out), destination) == 0; })) {
        std::fprintf(stderr, "could not connect to %s\n", destination);
        status = 1;
    } else {
        player.started.store(true, std::memory_order_release);
        while (!player.finished && !player.serverGone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The last period written reaches the destination in the next one.
        if (!player.serverGone) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (player.serverGone) {
        std::fprintf(stderr, "the JACK server went away while playing\n");
        return 2;
    }
    jack_client_close(client);
    return status;
}
