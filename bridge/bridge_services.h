// The native services that page messages reach, one method per channel that
// is not a settings or rack message. The defaults do nothing, so a process
// without a service (a headless host, a test) drops those messages.
//
// Every method runs on the main thread. `reply` is the web view that gets any
// answer; it is null when no web view exists (headless messages), and a
// service then drops its answer. A service that answers later keeps `reply`
// as its channel's rules say: firmly or as a std::weak_ptr.
#pragma once

#include <memory>

#include "bridge/page_target.h"
#include "bridge/page_value.h"

class BridgeServices {
public:
    virtual ~BridgeServices();

    virtual void touchId(std::shared_ptr<PageTarget> reply);
    // `body` is a dictionary for each of these.
    virtual void cacheSample(const PageValue &body, std::shared_ptr<PageTarget> reply);
    virtual void nativeDrag(const PageValue &body, std::shared_ptr<PageTarget> reply);
    virtual void openPlugin(const PageValue &body, std::shared_ptr<PageTarget> reply);
    virtual void nativeHttp(const PageValue &body, std::shared_ptr<PageTarget> reply);
};
