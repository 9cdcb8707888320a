// HTTP requests that pages make through the native side ("nativeHttp"): the
// page describes a request, a worker thread sends it with libcurl (http and
// https only), and the outcome comes back to the page as one callback line,
// run on the main thread in the web view that asked, if it still exists.
#pragma once

#include <chrono>
#include <memory>

#include "bridge/main_thread.h"
#include "bridge/page_target.h"
#include "bridge/page_value.h"

class HttpProxy {
public:
    struct Options {
        // The longest a request may go without progress, connecting
        // included, before it fails.
        std::chrono::seconds idleTimeout{45};
    };

    // Answers are posted through `mainThread`, which must accept posts from
    // the worker thread; with a null poster, requests are still sent and
    // their answers dropped. The worker thread starts with the first request.
    explicit HttpProxy(std::shared_ptr<MainThreadPoster> mainThread);
    HttpProxy(std::shared_ptr<MainThreadPoster> mainThread, Options options);
    // Stops the requests still running, drops their answers and joins the
    // worker, so nothing of the proxy outlives it. Keep the proxy as long as
    // requests should be able to finish.
    ~HttpProxy();
    HttpProxy(const HttpProxy &) = delete;
    HttpProxy &operator=(const HttpProxy &) = delete;

    // Handles a "nativeHttp" body on the main thread and returns at once.
    // An invalid URL is answered at once in `reply`; every other request is
    // answered when it ends, in `reply` if that web view still exists (it is
    // held weakly), else not at all. A cached sample named as the body is read
    // here, before the request starts.
    void handle(const PageValue &body, std::shared_ptr<PageTarget> reply);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
