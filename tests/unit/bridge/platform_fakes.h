// Fakes of the platform side of the page services: they record what the
// services asked of them and let a test play the platform's part.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bridge/drag_out.h"
#include "bridge/owner_confirmation.h"
#include "bridge/plugin_windows.h"

// Stands in for the platform's drag, window and owner prompt parts, keeping what was asked so that
// a test can inspect it. Drags are only stored; windows count calls and expose a visible flag the
// test can set; owner prompts hold their callbacks until answer is called. Nothing here is locked,
// so a test must not read the records while another thread may still be calling in.
struct DragCall {
    std::string fileUrl;
    std::string label;
    std::string badge;
    Rgba accent;
    std::shared_ptr<PageTarget> source;
};

class RecordingDragStarter final : public DragStarter {
public:
    std::vector<DragCall> calls;
    void beginNativeDrag(const std::string &fileUrl, const std::string &label, const std::string &badge, Rgba accent,
                         std::shared_ptr<PageTarget> source) override {
        calls.push_back({fileUrl, label, badge, accent, std::move(source)});
    }
};

class FakeWindow final : public PluginWindow {
public:
    explicit FakeWindow(PluginWindowSetup made) : setup(std::move(made)) {}
    PluginWindowSetup setup;
    bool visible = true;
    int frontings = 0;
    int closings = 0;
    bool isVisible() const override { return visible; }
    void bringToFront() override { ++frontings; }
    // Reports the closing to nobody; a test that needs the table told calls windowClosing itself.
    void close() override {
        ++closings;
        visible = false;
    }
};

class FakeWindowHost final : public PluginWindowHost {
public:
    std::optional<WindowFrame> screen = WindowFrame{0, 0, 1440, 900};
    std::vector<std::shared_ptr<FakeWindow>> made;
    std::optional<WindowFrame> mainScreenVisibleFrame() override { return screen; }
    std::shared_ptr<PluginWindow> createPluginWindow(const PluginWindowSetup &setup) override {
        // The host keeps its own shared pointer, so a window can still be checked after the table
        // has dropped it.
        made.push_back(std::make_shared<FakeWindow>(setup));
        return made.back();
    }
};

class FakeAuthenticator final : public OwnerAuthenticator {
public:
    bool available = true;
    std::vector<std::string> reasons;
    std::vector<std::function<void(bool)>> pending;

    bool canConfirmOwner() override { return available; }
    void confirmOwner(const std::string &reason, std::function<void(bool)> done) override {
        reasons.push_back(reason);
        pending.push_back(std::move(done));
    }
    // The platform answers on a thread of its own.
    void answer(std::size_t prompt, bool confirmed) {
        // Copies the callback, so the entry stays in pending until the test clears it; at throws
        // if there is no such prompt. The join means the callback has returned, with anything it
        // queued directly in place, before answer returns.
        std::thread([done = pending.at(prompt), confirmed] { done(confirmed); }).join();
    }
};
