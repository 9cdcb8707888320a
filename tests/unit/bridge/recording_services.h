// Test doubles for the services side of the bridge: services that record
// what reached them, and a web view that records what it was asked to run.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "bridge/bridge_services.h"
#include "bridge/page_target.h"
#include "bridge/page_value.h"

class RecordingPageTarget final : public PageTarget {
public:
    std::vector<std::string> lines;
    void evaluateScript(const std::string &line) override { lines.push_back(line); }
};

struct ServiceCall {
    std::string service;
    PageValue body;  // null for touchId, which reads none
    std::shared_ptr<PageTarget> reply;
};

class RecordingServices final : public BridgeServices {
public:
    std::vector<ServiceCall> calls;

    void touchId(std::shared_ptr<PageTarget> reply) override { calls.push_back({"touchId", {}, std::move(reply)}); }
    void cacheSample(const PageValue &body, std::shared_ptr<PageTarget> reply) override {
        calls.push_back({"cacheSample", body, std::move(reply)});
    }
    void nativeDrag(const PageValue &body, std::shared_ptr<PageTarget> reply) override {
        calls.push_back({"nativeDrag", body, std::move(reply)});
    }
    void openPlugin(const PageValue &body, std::shared_ptr<PageTarget> reply) override {
        calls.push_back({"openPlugin", body, std::move(reply)});
    }
    void nativeHttp(const PageValue &body, std::shared_ptr<PageTarget> reply) override {
        calls.push_back({"nativeHttp", body, std::move(reply)});
    }
};
