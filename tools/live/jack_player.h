// Live audio through JACK (jackd, or PipeWire's JACK service): the plug-in
// runs in JACK's real-time process callback, two ports in, two ports out.
#pragma once

#include <jack/jack.h>

#include <atomic>
#include <string>
#include <vector>

#include "tools/live/looping_input.h"
#include "tools/live/realtime_render.h"

class JackPlayer {
public:
    JackPlayer() = default;
    ~JackPlayer();
    JackPlayer(const JackPlayer &) = delete;
    JackPlayer &operator=(const JackPlayer &) = delete;

    // Joins a running server and never starts one: false, with the reason,
    // when no server runs.
    bool open(const char *clientName, std::string &error);
    double sampleRate() const;

    // Starts processing. The input is `loop` when given, else the client's
    // input ports. With `connectPorts`, the inputs (live input only) take the
    // physical capture ports and the outputs feed the physical playback ports.
    bool start(RealtimeRender &render, LoopingInput *loop, bool connectPorts, std::string &error);
    void close();

    // The server shut down under us.
    bool serverGone() const { return serverGone_.load(); }
    std::string clientName() const;

private:
    static int process(jack_nframes_t frames, void *self);
    static void shutdown(void *self);
    void connectPhysical(unsigned long flags, bool ourInputs);

    jack_client_t *client_ = nullptr;
    jack_port_t *inputs_[2] = {};
    jack_port_t *outputs_[2] = {};
    RealtimeRender *render_ = nullptr;
    LoopingInput *loop_ = nullptr;
    std::vector<float> scratchLeft_, scratchRight_;
    std::atomic<bool> serverGone_{false};
};
