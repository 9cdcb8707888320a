// A web view as the page bridge sees it: something that can run one line of
// script in its page. Every answer to a page goes through this, so the bridge
// stays free of any web engine.
#pragma once

#include <string>

class PageTarget {
public:
    virtual ~PageTarget();
    // Runs the line in the page; its result and any script error are ignored.
    virtual void evaluateScript(const std::string &line) = 0;
};
