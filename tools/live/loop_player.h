// Plays a looping input through the plug-in in real time with no output
// device: a thread renders one block per block duration, on a clock, so the
// plug-in's meters move as they would in a live host. The thread asks for
// real-time scheduling and runs on without it when that is not allowed.
#pragma once

#include <atomic>
#include <thread>
#include <vector>

#include "tools/live/looping_input.h"
#include "tools/live/realtime_render.h"

class LoopPlayer {
public:
    LoopPlayer(RealtimeRender &render, LoopingInput &input, unsigned block);
    ~LoopPlayer();
    LoopPlayer(const LoopPlayer &) = delete;
    LoopPlayer &operator=(const LoopPlayer &) = delete;

    void start();
    // Returns once the thread has finished its block and ended.
    void stop();

    bool realtimeScheduling() const { return realtime_.load(); }

private:
    void run();

    RealtimeRender &render_;
    LoopingInput &input_;
    unsigned block_;
    std::vector<float> inLeft_, inRight_, outLeft_, outRight_;
    std::atomic<bool> running_{false};
    std::atomic<bool> realtime_{false};
    std::thread thread_;
};
