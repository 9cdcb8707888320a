/*
 * Runs a paced thread that reads a block of input, renders it and sleeps until the next block is
 * due. An atomic flag shared with the controlling thread keeps the loop going. The render and the
 * input are held by reference and have to outlive the player, whose destructor stops the thread.
 */
#include "tools/live/loop_player.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>

namespace {

constexpr long kNanosPerSecond = 1'000'000'000L;
// Falling further behind than this (a stopped process, a suspended machine)
// restarts the clock instead of rendering the missed blocks in a burst.
constexpr int kMostBlocksBehind = 8;

void advance(timespec &time, long nanos) {
    time.tv_nsec += nanos;
    while (time.tv_nsec >= kNanosPerSecond) {
        time.tv_nsec -= kNanosPerSecond;
        ++time.tv_sec;
    }
}

long nanosBetween(const timespec &from, const timespec &to) {
    return (to.tv_sec - from.tv_sec) * kNanosPerSecond + (to.tv_nsec - from.tv_nsec);
}

}  // namespace

LoopPlayer::LoopPlayer(RealtimeRender &render, LoopingInput &input, unsigned block)
    : render_(render), input_(input), block_(block), inLeft_(block), inRight_(block), outLeft_(block),
      outRight_(block) {}

LoopPlayer::~LoopPlayer() { stop(); }

void LoopPlayer::start() {
    // A second start while running leaves the first thread alone.
    if (running_.exchange(true)) return;
    thread_ = std::thread([this] { run(); });
}

void LoopPlayer::stop() {
    running_.store(false);
    if (thread_.joinable()) thread_.join();
}

void LoopPlayer::run() {
    sched_param priority{};
    priority.sched_priority = sched_get_priority_min(SCHED_FIFO) + 10;
    realtime_.store(pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority) == 0);

    const auto blockNanos = static_cast<long>(static_cast<double>(block_) / input_.sampleRate() * 1e9);
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    while (running_.load(std::memory_order_relaxed)) {
        input_.read(inLeft_.data(), inRight_.data(), block_);
        render_.process(inLeft_.data(), inRight_.data(), outLeft_.data(), outRight_.data(), block_);
        // The deadline moves on from the last deadline, not from the present time, so render time
        // does not add up as drift.
        advance(next, blockNanos);
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        // At 256 frames and 44100 Hz the limit is 8 * 5804988 ns, about 46 ms. A smaller lag
        // leaves `next` in the past, so the sleep returns at once and the thread catches up.
        if (nanosBetween(next, now) > kMostBlocksBehind * blockNanos) next = now;
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
}
