/*
 * Runs the plug-in as a JACK client. Opening joins the server and registers the ports; starting
 * stores the render and the optional loop, then activates the client, after which JACK calls the
 * process callback on its own thread. The callbacks are static and get the player back through
 * their argument, so the object has to stay in place until it is closed.
 */
#include "tools/live/jack_player.h"

#include <algorithm>

namespace {

// JACK's periods are far shorter; longer ones are processed in pieces.
constexpr jack_nframes_t kScratchFrames = 8192;

// libjack prints to stderr whenever no server answers; the host says it
// better itself.
void quiet(const char *) {}

}  // namespace

JackPlayer::~JackPlayer() { close(); }

bool JackPlayer::open(const char *clientName, std::string &error) {
    jack_set_error_function(&quiet);
    jack_set_info_function(&quiet);
    jack_status_t status{};
    client_ = jack_client_open(clientName, JackNoStartServer, &status);
    if (client_ == nullptr) {
        error = (status & JackServerFailed) != 0 ? "no JACK server is running"
                                                 : "JACK refused the client (status " + std::to_string(status) + ")";
        return false;
    }
    const char *names[2][2] = {{"in_left", "in_right"}, {"out_left", "out_right"}};
    for (int c = 0; c < 2; ++c) {
        inputs_[c] = jack_port_register(client_, names[0][c], JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        outputs_[c] = jack_port_register(client_, names[1][c], JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        if (inputs_[c] == nullptr || outputs_[c] == nullptr) {
            error = "JACK refused the plug-in's ports";
            // Closing here also resets client_, so a failed open leaves no half-built client
            // behind.
            close();
            return false;
        }
    }
    scratchLeft_.assign(kScratchFrames, 0.0f);
    scratchRight_.assign(kScratchFrames, 0.0f);
    return true;
}

double JackPlayer::sampleRate() const { return client_ != nullptr ? jack_get_sample_rate(client_) : 0.0; }

std::string JackPlayer::clientName() const { return client_ != nullptr ? jack_get_client_name(client_) : ""; }

bool JackPlayer::start(RealtimeRender &render, LoopingInput *loop, bool connectPorts, std::string &error) {
    // Set before activation, because the process callback can run on JACK's thread as soon as the
    // client is active.
    render_ = &render;
    loop_ = loop;
    jack_set_process_callback(client_, &JackPlayer::process, this);
    jack_on_shutdown(client_, &JackPlayer::shutdown, this);
    if (jack_activate(client_) != 0) {
        error = "JACK would not activate the client";
        return false;
    }
    if (connectPorts) {
        // JACK names ports from its own side: a capture device is an output port, a playback
        // device an input port. Connections wait until here because JACK only connects ports of
        // active clients.
        if (loop_ == nullptr) connectPhysical(JackPortIsPhysical | JackPortIsOutput, true);
        connectPhysical(JackPortIsPhysical | JackPortIsInput, false);
    }
    return true;
}

void JackPlayer::connectPhysical(unsigned long flags, bool ourInputs) {
    const char **ports = jack_get_ports(client_, nullptr, JACK_DEFAULT_AUDIO_TYPE, flags);
    if (ports == nullptr) return;
    // A mono device feeds (or takes) both channels.
    for (int c = 0; c < 2 && ports[0] != nullptr; ++c) {
        // With one port both passes pick ports[0]; with two or more, channel 1 gets ports[1].
        const char *physical = ports[1] != nullptr && c == 1 ? ports[1] : ports[0];
        if (ourInputs) {
            jack_connect(client_, physical, jack_port_name(inputs_[c]));
        } else {
            jack_connect(client_, jack_port_name(outputs_[c]), physical);
        }
    }
    jack_free(ports);
}

void JackPlayer::close() {
    if (client_ == nullptr) return;
    // Once the server is gone the client is closed without being deactivated. Clearing client_
    // below makes a second close, such as the destructor's, do nothing.
    if (!serverGone_.load()) jack_deactivate(client_);
    jack_client_close(client_);
    client_ = nullptr;
}

int JackPlayer::process(jack_nframes_t frames, void *arg) {
    auto *self = static_cast<JackPlayer *>(arg);
    float *in[2];
    float *out[2];
    for (int c = 0; c < 2; ++c) {
        in[c] = static_cast<float *>(jack_port_get_buffer(self->inputs_[c], frames));
        out[c] = static_cast<float *>(jack_port_get_buffer(self->outputs_[c], frames));
    }
    // A period of 20000 frames runs as pieces of 8192, 8192 and 3616, so the loop's reads stay
    // within the scratch buffers.
    for (jack_nframes_t done = 0; done < frames;) {
        const jack_nframes_t n = std::min(kScratchFrames, frames - done);
        const float *left = in[0] + done;
        const float *right = in[1] + done;
        if (self->loop_ != nullptr) {
            self->loop_->read(self->scratchLeft_.data(), self->scratchRight_.data(), n);
            left = self->scratchLeft_.data();
            right = self->scratchRight_.data();
        }
        self->render_->process(left, right, out[0] + done, out[1] + done, n);
        done += n;
    }
    return 0;
}

// JACK calls this from its own thread, so it only raises an atomic flag for others to poll.
void JackPlayer::shutdown(void *arg) { static_cast<JackPlayer *>(arg)->serverGone_.store(true); }
