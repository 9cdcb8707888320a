// The way back to the main thread. Work that finishes elsewhere (an HTTP
// request, an owner-confirmation prompt) never touches a web view itself: it
// posts a task, and the main loop runs it.
#pragma once

#include <functional>

class MainThreadPoster {
public:
    virtual ~MainThreadPoster();
    // Callable from any thread. Tasks run on the main thread, one at a time,
    // in the order they were posted. A task may be dropped unrun when the
    // main loop is gone; tasks hold what they need and never the poster.
    virtual void post(std::function<void()> task) = 0;
};
