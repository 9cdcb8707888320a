// A main loop for tests: posts from any thread queue up, and the test runs
// them on its own thread, the way a real main loop would, when it chooses.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "bridge/main_thread.h"

class QueuedMainThread final : public MainThreadPoster {
public:
    void post(std::function<void()> task) override {
        {
            const std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        posted_.notify_all();
    }

    // Waits until `count` tasks are queued or the time is up; true when they
    // are.
    bool waitForTasks(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        std::unique_lock lock(mutex_);
        return posted_.wait_for(lock, limit, [&] { return tasks_.size() >= count; });
    }

    std::size_t queued() {
        const std::lock_guard lock(mutex_);
        return tasks_.size();
    }

    // Runs what is queued, in order, on the calling thread.
    void runQueued() {
        std::deque<std::function<void()>> tasks;
        {
            const std::lock_guard lock(mutex_);
            tasks.swap(tasks_);
        }
        for (auto &task : tasks) task();
    }

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> tasks_;
};
